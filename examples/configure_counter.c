/* configure_counter: puts approved settings on a counter, verified by reading them back.
 *
 *   configure_counter PORT FILE [ADDRESS [--keep-address]]
 *   pp_ctl --port ttyUSB0 settings --json > approved.json     (from a counter set up right)
 *   configure_counter /dev/ttyUSB1 approved.json               (a new counter, at address 250)
 *
 * FILE is the one line of JSON that `pp_ctl settings --json` prints. Its address, speed,
 * distance and mode switches are written; the bytes the tool does not interpret
 * (other_bytes) stay as the counter has them. ADDRESS is where the counter answers now
 * (250 when new); with --keep-address it keeps it and the file's address is not taken.
 * Exits 0 when the counter holds the approved settings, 1 otherwise.
 */
#include <kelvarion/pp.h>

#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The fields of the file this program takes; every one must be there. */
struct approved {
    long address, baud, distance;
    int mode[5]; /* in the order of mode_names; -1 until read */
};

static const char* const mode_names[5] = {"combined", "indication", "count_when_switch_open", "swap_in_out",
                                          "ignore_door_motion"};
static const uint8_t mode_bits[5] = {KPP_MODE_COMBINED, KPP_MODE_INDICATION, KPP_MODE_COUNT_WHEN_SWITCH_OPEN,
                                     KPP_MODE_SWAP_IN_OUT, KPP_MODE_IGNORE_DOOR_MOTION};

static const char* skip_space(const char* p) {
    while (isspace((unsigned char)*p)) p++;
    return p;
}

/* A JSON string at p (no escapes are needed for the file's keys) into out; after it, or NULL. */
static const char* read_string(const char* p, char* out, size_t size) {
    size_t n = 0;
    if (*p != '"') return NULL;
    for (p++; *p && *p != '"'; p++) {
        if (*p == '\\' && p[1]) p++;
        if (n + 1 < size) out[n++] = *p;
    }
    out[n] = '\0';
    return *p == '"' ? p + 1 : NULL;
}

/* Any value at p (number, true/false/null, string, array of those); after it, or NULL. Numbers
 * and booleans are told in *number. */
static const char* read_value(const char* p, long* number, int* is_number) {
    char text[64];
    *is_number = 0;
    if (*p == '"') return read_string(p, text, sizeof text);
    if (*p == '[') {
        p = skip_space(p + 1);
        while (*p && *p != ']') {
            int ignored;
            long unused;
            p = read_value(p, &unused, &ignored);
            if (!p) return NULL;
            p = skip_space(p);
            if (*p == ',') p = skip_space(p + 1);
        }
        return *p == ']' ? p + 1 : NULL;
    }
    if (strncmp(p, "true", 4) == 0) { *number = 1; *is_number = 1; return p + 4; }
    if (strncmp(p, "false", 5) == 0) { *number = 0; *is_number = 1; return p + 5; }
    if (strncmp(p, "null", 4) == 0) return p + 4;
    {
        char* end = NULL;
        errno = 0;
        *number = strtol(p, &end, 10);
        if (errno || end == p) return NULL;
        *is_number = 1;
        return end;
    }
}

/* Reads the flat JSON object of the file; 0 when a field is missing or the file is no object. */
static int parse_approved(const char* text, struct approved* a) {
    const char* p = skip_space(text);
    int i, seen_address = 0, seen_baud = 0, seen_distance = 0;
    a->address = a->baud = a->distance = -1;
    for (i = 0; i < 5; i++) a->mode[i] = -1;
    if (*p != '{') return 0;
    p = skip_space(p + 1);
    while (*p && *p != '}') {
        char key[64];
        long v = 0;
        int is_number = 0;
        p = read_string(p, key, sizeof key);
        if (!p) return 0;
        p = skip_space(p);
        if (*p != ':') return 0;
        p = read_value(skip_space(p + 1), &v, &is_number);
        if (!p) return 0;
        if (is_number && strcmp(key, "address") == 0) { a->address = v; seen_address = 1; }
        if (is_number && strcmp(key, "baud") == 0) { a->baud = v; seen_baud = 1; }
        if (is_number && strcmp(key, "distance") == 0) { a->distance = v; seen_distance = 1; }
        for (i = 0; i < 5; i++)
            if (is_number && strcmp(key, mode_names[i]) == 0) a->mode[i] = v != 0;
        p = skip_space(p);
        if (*p == ',') p = skip_space(p + 1);
    }
    if (*p != '}' || !seen_address || !seen_baud || !seen_distance) return 0;
    for (i = 0; i < 5; i++)
        if (a->mode[i] < 0) return 0;
    return 1;
}

static char* read_file(const char* path) {
    FILE* f = fopen(path, "rb");
    char* text;
    size_t n;
    if (!f) return NULL;
    text = malloc(65536);
    if (!text) {
        fclose(f);
        return NULL;
    }
    n = fread(text, 1, 65535, f);
    text[n] = '\0';
    fclose(f);
    return text;
}

int main(int argc, char** argv) {
    struct approved a;
    kpp_settings_change change;
    kpp_settings held;
    kpp_counter* counter = NULL;
    kpp_result r;
    char message[512];
    char* text;
    long address = KPP_DEFAULT_ADDRESS;
    int keep_address = 0, i;

    if (argc < 3 || argc > 5) {
        fprintf(stderr, "usage: %s PORT FILE [ADDRESS [--keep-address]]\n", argv[0]);
        return 2;
    }
    if (argc >= 4) {
        char* end = NULL;
        address = strtol(argv[3], &end, 10);
        if (end == argv[3] || *end || address < 0 || address > 255) {
            fprintf(stderr, "%s: not an address: %s\n", argv[0], argv[3]);
            return 2;
        }
    }
    if (argc == 5) {
        if (strcmp(argv[4], "--keep-address") != 0) {
            fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[4]);
            return 2;
        }
        keep_address = 1;
    }
    text = read_file(argv[2]);
    if (!text) {
        fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
        return 2;
    }
    if (!parse_approved(text, &a) || a.address < 0 || a.address > 255 || a.baud < 0 || a.distance < 0 ||
        a.distance > 255) {
        fprintf(stderr, "%s: %s is no settings file of pp_ctl settings --json\n", argv[0], argv[2]);
        free(text);
        return 2;
    }
    free(text);

    memset(&change, 0, sizeof change);
    change.fields = KPP_CHANGE_BAUD | KPP_CHANGE_DISTANCE | KPP_CHANGE_MODE;
    if (!keep_address) {
        change.fields |= KPP_CHANGE_ADDRESS;
        change.address = (uint8_t)a.address;
    }
    change.baud_rate = (int32_t)a.baud;
    change.distance_cm = (uint8_t)a.distance;
    for (i = 0; i < 5; i++) {
        if (a.mode[i]) change.mode_set |= mode_bits[i];
        else change.mode_clear |= mode_bits[i];
    }

    if (kpp_create(&counter) != KPP_OK) return 1;
    r = kpp_open(counter, KPP_IFACE_RS485_COM, argv[1], 0, (uint8_t)address);
    if (r == KPP_OK) r = kpp_write_settings(counter, &change, 0, &held);
    if (r != KPP_OK) {
        kpp_last_message(counter, message, sizeof message);
        fprintf(stderr, "%s: %s: %s\n", argv[0], kpp_strerror(r), message);
        kpp_destroy(counter);
        return 1;
    }
    printf("the counter at address %u holds the approved settings: %ld bit/s, %u cm, mode 0x%02X\n",
           kpp_address(counter), (long)held.baud_rate, held.distance_cm, held.mode);
    kpp_destroy(counter);
    return 0;
}
