/* read_counters: one counter report from each door's counter on an RS485 bus.
 *
 *   read_counters PORT ADDRESSES [BAUD]
 *   read_counters /dev/ttyUSB0 1,2,3,4
 *
 * Prints a line per door: "door 1 (address 1): in 3 out 2". Each report is acknowledged, so
 * the counter moves on to the next; a report sent again (its acknowledgement was lost) is
 * marked "repeated" and its counts must not be added twice. Exits 1 when a door did not answer.
 */
#include <kelvarion/pp.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* "1,2,3,4" into addresses; the count, or -1 for a list that is no list of addresses. */
static int parse_addresses(const char* text, uint8_t* addresses, int max) {
    int n = 0;
    const char* p = text;
    while (*p) {
        char* end = NULL;
        long v;
        errno = 0;
        v = strtol(p, &end, 10);
        if (errno || end == p || v < 0 || v > 255 || n == max) return -1;
        addresses[n++] = (uint8_t)v;
        if (*end == ',') end++;
        else if (*end) return -1;
        p = end;
    }
    return n > 0 ? n : -1;
}

int main(int argc, char** argv) {
    uint8_t addresses[256];
    int count, i, failed = 0;
    uint32_t baud = 0;
    kpp_counter* counter = NULL;
    kpp_result r;
    char message[512];

    if (argc < 3 || argc > 4 || (count = parse_addresses(argv[2], addresses, 256)) < 0) {
        fprintf(stderr, "usage: %s PORT ADDRESSES [BAUD]   e.g. %s /dev/ttyUSB0 1,2,3,4\n", argv[0], argv[0]);
        return 2;
    }
    if (argc == 4) baud = (uint32_t)strtoul(argv[3], NULL, 10);

    if (kpp_create(&counter) != KPP_OK) return 1;
    r = kpp_open(counter, KPP_IFACE_RS485_COM, argv[1], baud, addresses[0]);
    if (r != KPP_OK) {
        kpp_last_message(counter, message, sizeof message);
        fprintf(stderr, "%s: %s: %s\n", argv[0], kpp_strerror(r), message);
        kpp_destroy(counter);
        return 1;
    }
    for (i = 0; i < count; i++) {
        kpp_report report;
        kpp_set_address(counter, addresses[i]);
        r = kpp_read_report(counter, &report);
        if (r != KPP_OK) {
            kpp_last_message(counter, message, sizeof message);
            printf("door %d (address %u): %s\n", i + 1, addresses[i], kpp_strerror(r));
            fprintf(stderr, "%s: %s\n", argv[0], message);
            failed = 1;
            continue;
        }
        printf("door %d (address %u): in %u out %u%s%s\n", i + 1, addresses[i], report.count_in, report.count_out,
               (report.status & KPP_STATUS_DOOR_OPEN) ? " door open" : "", report.repeated ? " repeated" : "");
    }
    kpp_destroy(counter);
    return failed;
}
