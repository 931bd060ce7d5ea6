/* scan_bus: every counter on an RS485 bus, at every speed and address, with progress.
 *
 *   scan_bus PORT [ADDRESSES [EXTRA_WAIT_MS]]
 *   scan_bus /dev/ttyUSB0              all 256 addresses at 19200, 57600 and 115200 bit/s
 *   scan_bus /dev/ttyUSB0 1,2,250      only these addresses
 *   scan_bus /dev/ttyUSB0 1,2,250 50   waiting 50 ms longer for each answer (slow converters)
 *
 * Each counter found is printed as it answers ("address 3 at 19200 bit/s: serial 1003,
 * firmware TRQS-1.07"); progress goes to standard error. Ctrl+C stops the scan with what was
 * found. Exits 1 when nothing answered.
 */
#include <kelvarion/pp.h>

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

static volatile sig_atomic_t interrupted = 0;

static void on_interrupt(int sig) {
    (void)sig;
    interrupted = 1;
}

static void on_found(const kpp_scan_found* f, void* user) {
    (void)user;
    printf("address %u at %lu bit/s: serial %u, firmware %s\n", f->address, (unsigned long)f->speed,
           f->info.serial_number, f->info.firmware);
    fflush(stdout);
}

/* Before each probe: a progress line now and then, and the way to stop. */
static int on_progress(const kpp_scan_progress* p, void* user) {
    (void)user;
    if (p->done % 32 == 0)
        fprintf(stderr, "scanning: %lu of %lu probes, %lu found, about %lu s left\n", (unsigned long)p->done,
                (unsigned long)p->total, (unsigned long)p->found, (unsigned long)(p->left_ms / 1000));
    return interrupted;
}

int main(int argc, char** argv) {
    uint8_t addresses[256];
    size_t count = 0, found = 0;
    kpp_scan_plan plan = {0};
    kpp_counter* counter = NULL;
    kpp_result r;
    char message[512];

    if (argc < 2 || argc > 4) {
        fprintf(stderr, "usage: %s PORT [ADDRESSES [EXTRA_WAIT_MS]]\n", argv[0]);
        return 2;
    }
    if (argc == 4) plan.extra_wait = (kpp_timeout_ms)strtoul(argv[3], NULL, 10);
    if (argc >= 3) {
        const char* p = argv[2];
        while (*p && count < 256) {
            char* end = NULL;
            long v;
            errno = 0;
            v = strtol(p, &end, 10);
            if (errno || end == p || v < 0 || v > 255 || (*end && *end != ',')) {
                fprintf(stderr, "%s: not a list of addresses: %s\n", argv[0], argv[2]);
                return 2;
            }
            addresses[count++] = (uint8_t)v;
            p = *end ? end + 1 : end;
        }
        plan.addresses = addresses;
        plan.address_count = count;
    }
    signal(SIGINT, on_interrupt);

    if (kpp_create(&counter) != KPP_OK) return 1;
    r = kpp_open(counter, KPP_IFACE_RS485_COM, argv[1], 0, KPP_DEFAULT_ADDRESS);
    if (r == KPP_OK) r = kpp_scan(counter, &plan, on_found, on_progress, NULL, &found);
    if (r != KPP_OK && r != KPP_ERR_CANCELLED) {
        kpp_last_message(counter, message, sizeof message);
        fprintf(stderr, "%s: %s: %s\n", argv[0], kpp_strerror(r), message);
        kpp_destroy(counter);
        return 1;
    }
    fprintf(stderr, "%s%lu counter(s) found\n", r == KPP_ERR_CANCELLED ? "stopped: " : "", (unsigned long)found);
    kpp_destroy(counter);
    return found > 0 ? 0 : 1;
}
