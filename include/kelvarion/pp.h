/* kelvarion-pp: the infrared passenger counter's protocol as a C library.
 *
 * Opens a counter through a USB converter, an RS485 converter or a serial port, reads its
 * identity, its settings and its counter reports, writes settings with a read-back, scans an
 * RS485 bus, and offers the frames and the checksum to those who bring their own transport.
 *
 * Plain C (C99 and later, or C++). No C++ type crosses this interface; every symbol starts
 * with kpp_ (KPP_ for macros and constants).
 *
 * Thread safety: a handle is used by one thread at a time; handles are independent of each
 * other and may be used on different threads at once. Two functions may be called on a handle
 * from any thread while another thread uses it: kpp_cancel() and kpp_last_message(). The
 * functions that take no handle may be called from any thread.
 *
 * Errors: every function that can fail returns a kpp_result. kpp_strerror() names a code in
 * static text; kpp_last_message() tells what the last failing call on a handle met, in words
 * (the device, the system's reason, the counter's address).
 *
 * Time-outs are given in milliseconds, always as kpp_timeout_ms.
 */
#ifndef KELVARION_PP_H
#define KELVARION_PP_H

#include <stddef.h>
#include <stdint.h>

/* Set by the library's own build to export its functions; empty for its users. */
#ifndef KPP_API
#define KPP_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this header. The library's run-time version is kpp_version(). */
#define KPP_VERSION_MAJOR 1
#define KPP_VERSION_MINOR 0
#define KPP_VERSION_PATCH 0
/* major * 10000 + minor * 100 + patch: 10000 for 1.0.0. */
#define KPP_VERSION (KPP_VERSION_MAJOR * 10000 + KPP_VERSION_MINOR * 100 + KPP_VERSION_PATCH)

/* A time-out in milliseconds. */
typedef uint32_t kpp_timeout_ms;

/* What a call came to. Values never change meaning; new ones may be added. */
typedef enum kpp_result {
    KPP_OK = 0,
    KPP_ERR_INVALID_ARGUMENT = 1,  /* a null pointer, a value out of range, an unknown interface */
    KPP_ERR_NOT_OPEN = 2,          /* the handle has no open counter */
    KPP_ERR_NOT_FOUND = 3,         /* no such port, or no converter of the interface attached */
    KPP_ERR_PERMISSION = 4,        /* the system refused this user the port or converter */
    KPP_ERR_BUSY = 5,              /* another program holds the port or converter */
    KPP_ERR_OPEN_FAILED = 6,       /* the port or converter would not open or take its settings */
    KPP_ERR_PORT_GONE = 7,         /* the port or converter went away (unplugged, closed) */
    KPP_ERR_NO_ANSWER = 8,         /* the counter did not answer within the time-out */
    KPP_ERR_SHORT_ANSWER = 9,      /* part of an answer came */
    KPP_ERR_REJECTED = 10,         /* an answer came with a wrong checksum or length */
    KPP_ERR_OTHER_ANSWER = 11,     /* a sound answer to another command or from another address */
    KPP_ERR_SPEED = 12,            /* the line would not run at the speed asked */
    KPP_ERR_NOT_SUPPORTED = 13,    /* the interface cannot do this (a scan without a bus) */
    KPP_ERR_ADDRESS_TAKEN = 14,    /* a write: another counter answers at the new address */
    KPP_ERR_NOT_WRITTEN = 15,      /* a write: no confirmation; the counter keeps its old settings */
    KPP_ERR_NOT_VERIFIED = 16,     /* a write: the settings read back are not those written, or
                                      more than one counter answered */
    KPP_ERR_WRITE_UNKNOWN = 17,    /* a write: no confirmation, and no read tells what holds */
    KPP_ERR_CANCELLED = 18,        /* stopped by kpp_cancel() or a callback */
    KPP_ERR_BUFFER_TOO_SMALL = 19, /* the output buffer cannot hold the result */
    KPP_ERR_BAD_FRAME = 20,        /* bytes that are no whole, sound frame */
    KPP_ERR_NO_MEMORY = 21,
    KPP_ERR_INTERNAL = 22          /* a fault of the library; the message says what */
} kpp_result;

/* The interfaces, by the names pp_ctl's --iface takes. */
#define KPP_IFACE_USB "usb"             /* the counter's own USB converter; no address, no speed */
#define KPP_IFACE_RS485_MV "rs485-mv"   /* an RS485 converter, found by its description */
#define KPP_IFACE_RS485_COM "rs485-com" /* an RS485 line on a serial port the caller names */

/* The address a counter has as it leaves the factory. */
#define KPP_DEFAULT_ADDRESS 250
/* The line speed a counter has as it leaves the factory. */
#define KPP_DEFAULT_BAUD 19200

/* The counter's commands, for those who bring their own transport. */
#define KPP_CMD_WRITE_SETTINGS 1
#define KPP_CMD_READ_SETTINGS 2
#define KPP_CMD_READ_COUNTERS 6
#define KPP_CMD_READ_INFO 83

/* A frame's first byte. */
#define KPP_START_REQUEST 0x31 /* '1': the tool asks */
#define KPP_START_DATA 0x3E    /* '>': a counter answers with a record */
#define KPP_START_ACK 0x41     /* 'A': a report acknowledged, or a write confirmed */

/* Mode bits of kpp_settings.mode and kpp_report.mode. */
#define KPP_MODE_COMBINED 0x01
#define KPP_MODE_INDICATION 0x02
#define KPP_MODE_COUNT_WHEN_SWITCH_OPEN 0x04
#define KPP_MODE_SWAP_IN_OUT 0x08
#define KPP_MODE_IGNORE_DOOR_MOTION 0x10

/* Status bits of kpp_report.status. */
#define KPP_STATUS_DOOR_OPEN 0x01
#define KPP_STATUS_POWER_LOSS 0x02
#define KPP_STATUS_NO_LINK 0x04
#define KPP_STATUS_TX_NOT_CONNECTED 0x08
#define KPP_STATUS_TX_PINS_SHORTED 0x10
#define KPP_STATUS_TX_SHORT_TO_GROUND 0x20

/* A counter's identity. */
typedef struct kpp_info {
    uint16_t serial_number;
    char firmware[32];    /* UTF-8, zero-terminated; control characters as ^X */
    float supply_voltage; /* volts, as the counter measures it */
    uint16_t extra;       /* the record's last field, as it came */
    uint8_t address;      /* the address that answered (0 on the USB interface) */
} kpp_info;

/* The size of the settings record on the wire. */
#define KPP_SETTINGS_SIZE 16

/* A counter's settings: the record as it came, and its fields decoded. */
typedef struct kpp_settings {
    uint8_t record[KPP_SETTINGS_SIZE]; /* byte for byte as on the wire */
    uint8_t address;                   /* RS485 address */
    uint8_t mode;                      /* KPP_MODE_ bits */
    uint8_t distance_cm;               /* beam distance; counters take 15 to 135 */
    int32_t baud_rate;                 /* RS485 speed: 19200, 57600 or 115200 */
} kpp_settings;

/* One counter report. */
typedef struct kpp_report {
    uint8_t sequence; /* the report's sequence number */
    uint16_t count_in;
    uint16_t count_out;
    uint8_t mode;   /* KPP_MODE_ bits */
    uint8_t status; /* KPP_STATUS_ bits */
    int repeated;   /* 1 when this counter sent the last report again: its counts were seen */
} kpp_report;

/* What a settings write changes; fields not named in `fields` keep what the counter has. */
#define KPP_CHANGE_ADDRESS 0x01
#define KPP_CHANGE_BAUD 0x02
#define KPP_CHANGE_DISTANCE 0x04
#define KPP_CHANGE_MODE 0x08
typedef struct kpp_settings_change {
    uint32_t fields;      /* KPP_CHANGE_ bits */
    uint8_t address;      /* 0 to 255 */
    int32_t baud_rate;    /* 19200, 57600 or 115200 */
    uint8_t distance_cm;  /* 15 to 135 */
    uint8_t mode_set;     /* KPP_MODE_ bits to switch on */
    uint8_t mode_clear;   /* KPP_MODE_ bits to switch off */
} kpp_settings_change;

/* Write flags. */
#define KPP_WRITE_FORCE 0x01   /* take a new address even when another counter answers there */
#define KPP_WRITE_DRY_RUN 0x02 /* read and compute the record, send nothing */

/* An open counter (or one to be opened): opaque. */
typedef struct kpp_counter kpp_counter;

/* ---------------------------------------------------------------------------------------------
 * Version and errors
 * ------------------------------------------------------------------------------------------- */

/* kpp_version: the library's version as KPP_VERSION counts it (10000 for 1.0.0).
 * Compare with KPP_VERSION to learn whether the library loaded is older than the header.
 * Errors: none. Since: 1.0. */
KPP_API uint32_t kpp_version(void);

/* kpp_version_string: the library's version as text, "1.0.0"; static, never freed.
 * Errors: none. Since: 1.0. */
KPP_API const char* kpp_version_string(void);

/* kpp_strerror: a short English text naming a result code; static, never freed, the same
 * for every thread. An unknown code gives "unknown result".
 * Errors: none. Since: 1.0. */
KPP_API const char* kpp_strerror(kpp_result code);

/* ---------------------------------------------------------------------------------------------
 * Handles
 * ------------------------------------------------------------------------------------------- */

/* kpp_create: a new handle with nothing open, in *counter. Free it with kpp_destroy().
 * Errors: KPP_ERR_INVALID_ARGUMENT (counter is null), KPP_ERR_NO_MEMORY. Since: 1.0. */
KPP_API kpp_result kpp_create(kpp_counter** counter);

/* kpp_destroy: closes what the handle has open and frees it. A null handle is ignored.
 * Errors: none. Since: 1.0. */
KPP_API void kpp_destroy(kpp_counter* counter);

/* kpp_open: opens the line to a counter, replacing what the handle had open.
 *   iface: KPP_IFACE_USB, KPP_IFACE_RS485_MV or KPP_IFACE_RS485_COM.
 *   port: on rs485-com the serial port as pp_ctl's --port takes it ("ttyUSB0", "pts/3",
 *         "/dev/ttyS0", "COM3", or a remote port where the build has them); ignored otherwise
 *         (may be null).
 *   baud: the line speed on the RS485 interfaces; 0 for KPP_DEFAULT_BAUD. Ignored on usb.
 *   address: the counter's address on the RS485 interfaces (KPP_DEFAULT_ADDRESS when new);
 *            ignored on usb.
 * The time-out is the line's own until kpp_set_timeout() is called.
 * Errors: KPP_ERR_INVALID_ARGUMENT (unknown interface, no port on rs485-com), KPP_ERR_NOT_FOUND,
 * KPP_ERR_PERMISSION, KPP_ERR_BUSY, KPP_ERR_OPEN_FAILED, KPP_ERR_PORT_GONE, KPP_ERR_SPEED.
 * Since: 1.0. */
KPP_API kpp_result kpp_open(kpp_counter* counter, const char* iface, const char* port, uint32_t baud,
                            uint8_t address);

/* kpp_close: closes the line; the handle may be opened again. Closing a closed handle is no
 * error. Errors: KPP_ERR_INVALID_ARGUMENT (null handle). Since: 1.0. */
KPP_API kpp_result kpp_close(kpp_counter* counter);

/* kpp_set_address: the counter the following calls speak to, on the RS485 interfaces. Each
 * address keeps its own last report sequence number on the handle.
 * Errors: KPP_ERR_INVALID_ARGUMENT (null handle). Since: 1.0. */
KPP_API kpp_result kpp_set_address(kpp_counter* counter, uint8_t address);

/* kpp_address: the address the handle speaks to now (after a verified write of a new address,
 * the new one). Errors: none; 0 for a null handle. Since: 1.0. */
KPP_API uint8_t kpp_address(const kpp_counter* counter);

/* kpp_set_timeout: how long a read waits for a whole answer, from the request on; it holds
 * until the next kpp_open(). 0 gives back the line's own time-outs: the line is opened again,
 * at the speed the counter now has.
 * Errors: KPP_ERR_INVALID_ARGUMENT (null handle), KPP_ERR_NOT_OPEN; with 0, those of kpp_open().
 * Since: 1.0. */
KPP_API kpp_result kpp_set_timeout(kpp_counter* counter, kpp_timeout_ms timeout);

/* kpp_last_message: what the last failing call on this handle met, in English words, copied
 * zero-terminated into buffer (cut to size - 1 bytes); "" when the last call succeeded.
 * Returns the message's whole length without the terminator, so a caller can size a buffer;
 * buffer may be null when size is 0. May be called from any thread. A null handle gives 0.
 * Errors: none. Since: 1.0. */
KPP_API size_t kpp_last_message(const kpp_counter* counter, char* buffer, size_t size);

/* kpp_cancel: asks a running kpp_scan() on this handle to stop before its next probe; the
 * scan then returns KPP_ERR_CANCELLED. May be called from any thread (a signal handler not).
 * A cancel when no scan runs is forgotten at the next scan's start.
 * Errors: none. Since: 1.0. */
KPP_API void kpp_cancel(kpp_counter* counter);

/* ---------------------------------------------------------------------------------------------
 * Reading and writing a counter
 * ------------------------------------------------------------------------------------------- */

/* kpp_read_info: the counter's identity (one request, one answer).
 * Errors: KPP_ERR_INVALID_ARGUMENT, KPP_ERR_NOT_OPEN, KPP_ERR_NO_ANSWER, KPP_ERR_SHORT_ANSWER,
 * KPP_ERR_REJECTED, KPP_ERR_OTHER_ANSWER, KPP_ERR_PORT_GONE. Since: 1.0. */
KPP_API kpp_result kpp_read_info(kpp_counter* counter, kpp_info* info);

/* kpp_read_settings: the counter's settings record, as it came and decoded.
 * Errors: as kpp_read_info. Since: 1.0. */
KPP_API kpp_result kpp_read_settings(kpp_counter* counter, kpp_settings* settings);

/* kpp_read_report: one counter report, acknowledged at once so that the counter moves on. A
 * report with the sequence number of the last one this handle took from the same address is
 * a repetition (its counts were taken before; the acknowledgement was lost): report->repeated
 * is 1. The first report a handle takes from an address is never a repetition.
 * Errors: as kpp_read_info (nothing is acknowledged then). Since: 1.0. */
KPP_API kpp_result kpp_read_report(kpp_counter* counter, kpp_report* report);

/* kpp_write_settings: a verified settings write. Reads the counter's settings, changes the
 * fields named in change, writes the record, waits for the counter's confirmation, and reads
 * the settings back where the counter now answers (its new address and speed) to compare. Only
 * a record read from this counter is ever sent: a counter whose settings cannot be read is left
 * alone. A new address where another counter answers is refused unless KPP_WRITE_FORCE.
 * When the confirmation does not come, the counter is read at its new and its old place to
 * learn which settings hold. With nothing to change, nothing is written and the call succeeds.
 * On success the handle speaks to the counter where it now answers. written, when not null,
 * gets the record read back (or, on a dry run, the record that would be sent).
 * Errors: those of kpp_read_info for the first read; KPP_ERR_INVALID_ARGUMENT (a field out of
 * range), KPP_ERR_ADDRESS_TAKEN, KPP_ERR_NOT_WRITTEN, KPP_ERR_NOT_VERIFIED,
 * KPP_ERR_WRITE_UNKNOWN, KPP_ERR_SPEED, KPP_ERR_PORT_GONE. Since: 1.0. */
KPP_API kpp_result kpp_write_settings(kpp_counter* counter, const kpp_settings_change* change, uint32_t flags,
                                      kpp_settings* written);

/* ---------------------------------------------------------------------------------------------
 * Ports
 * ------------------------------------------------------------------------------------------- */

/* What kind of thing a port entry is. */
typedef enum kpp_port_kind { KPP_PORT_SERIAL = 0, KPP_PORT_CONVERTER = 1 } kpp_port_kind;

/* One port or converter; the strings hold only during the callback. */
typedef struct kpp_port {
    kpp_port_kind kind;
    const char* name;        /* as kpp_open's port takes it (serial), or the device (converter) */
    const char* path;        /* the device path; "" where none */
    const char* product;     /* a converter's description; "" for a serial port */
    const char* serial;      /* a converter's serial number; "" for a serial port */
    const char* iface;       /* the interface that would use it (KPP_IFACE_...), "" for none */
    int permitted;           /* 0 when the system would refuse this user to open it */
} kpp_port;

/* Called once per entry; return 0 to go on, anything else to stop the listing. */
typedef int (*kpp_port_fn)(const kpp_port* port, void* user);

/* kpp_list_ports: the serial ports, then the converters, attached now.
 * Errors: KPP_ERR_INVALID_ARGUMENT (null callback), KPP_ERR_CANCELLED (the callback stopped it),
 * KPP_ERR_NO_MEMORY. Since: 1.0. */
KPP_API kpp_result kpp_list_ports(kpp_port_fn callback, void* user);

/* ---------------------------------------------------------------------------------------------
 * Bus scan
 * ------------------------------------------------------------------------------------------- */

/* What to scan; a zeroed plan scans every known speed and every address. */
typedef struct kpp_scan_plan {
    const uint32_t* speeds;  /* the speeds to try, in order; null or none: 19200, 57600, 115200 */
    size_t speed_count;
    const uint8_t* addresses; /* the addresses to ask; null or none: 0 to 255 */
    size_t address_count;
    kpp_timeout_ms extra_wait; /* added to the wait for a missing answer (slow converters) */
} kpp_scan_plan;

/* A counter found. */
typedef struct kpp_scan_found {
    uint8_t address;
    uint32_t speed;
    kpp_info info;
} kpp_scan_found;

/* Where a scan is, before each probe. */
typedef struct kpp_scan_progress {
    uint8_t address;   /* the probe about to be sent */
    uint32_t speed;
    size_t done;       /* probes sent */
    size_t total;      /* probes in the plan */
    size_t found;      /* counters found so far */
    uint32_t elapsed_ms;
    uint32_t left_ms;  /* an estimate */
} kpp_scan_progress;

/* Called for each counter found. */
typedef void (*kpp_scan_found_fn)(const kpp_scan_found* found, void* user);
/* Called before each probe; return 0 to go on, anything else to stop the scan. */
typedef int (*kpp_scan_progress_fn)(const kpp_scan_progress* progress, void* user);

/* kpp_scan: asks every address of the plan at every speed for its identity, the likely
 * addresses (250, then 1 to 4) first, and tells each counter found as it answers. Only on the
 * RS485 interfaces. The line is set back to the handle's speed afterwards. found_count, when not
 * null, gets the number of counters found (also when stopped).
 * Errors: KPP_ERR_INVALID_ARGUMENT, KPP_ERR_NOT_OPEN, KPP_ERR_NOT_SUPPORTED (usb),
 * KPP_ERR_SPEED (the line refused a speed; the scan stops there), KPP_ERR_CANCELLED,
 * KPP_ERR_PORT_GONE. Since: 1.0. */
KPP_API kpp_result kpp_scan(kpp_counter* counter, const kpp_scan_plan* plan, kpp_scan_found_fn on_found,
                            kpp_scan_progress_fn on_progress, void* user, size_t* found_count);

/* ---------------------------------------------------------------------------------------------
 * Frames, for those who bring their own transport
 * ------------------------------------------------------------------------------------------- */

/* The two framings: the USB interface's, and the RS485 interfaces' with an address byte. */
typedef enum kpp_framing { KPP_FRAMING_DIRECT = 0, KPP_FRAMING_ADDRESSED = 1 } kpp_framing;

/* The longest frame of either framing. */
#define KPP_MAX_FRAME 37

/* A decoded frame; payload points into the bytes decoded. */
typedef struct kpp_frame {
    uint8_t start;          /* KPP_START_ */
    uint8_t address;        /* 0 on the direct framing */
    uint8_t command;        /* KPP_CMD_ */
    uint16_t length;        /* the whole frame, checksum included */
    const uint8_t* payload;
    size_t payload_length;
} kpp_frame;

/* kpp_crc8: the frames' checksum (CRC-8, polynomial 0x31 reflected, initial 0, no final XOR,
 * as the 1-Wire bus uses) of count bytes; counts beyond 255 are cut to 255, as frames are.
 * Errors: none (a null data gives 0). Since: 1.0. */
KPP_API uint8_t kpp_crc8(const uint8_t* data, size_t count);

/* kpp_encode_request: a request frame for a command into out; *length gets its size. payload
 * must be as long as the command's request carries (KPP_SETTINGS_SIZE for a write, none for a
 * read). The address is used on the addressed framing only.
 * Errors: KPP_ERR_INVALID_ARGUMENT (unknown command, wrong payload size, null pointer),
 * KPP_ERR_BUFFER_TOO_SMALL. Since: 1.0. */
KPP_API kpp_result kpp_encode_request(kpp_framing framing, uint8_t command, uint8_t address, const uint8_t* payload,
                                      size_t payload_length, uint8_t* out, size_t size, size_t* length);

/* kpp_encode_ack: the acknowledgement of a counter report, to be sent once the report is
 * taken (also a repeated one). The address is the reporting counter's, on the addressed framing.
 * Errors: KPP_ERR_INVALID_ARGUMENT, KPP_ERR_BUFFER_TOO_SMALL. Since: 1.0. */
KPP_API kpp_result kpp_encode_ack(kpp_framing framing, uint8_t address, uint8_t* out, size_t size, size_t* length);

/* kpp_answer_length: the length of the whole answer to a command, the bytes to wait for after
 * the request; 0 for a command the counter does not know. Errors: none. Since: 1.0. */
KPP_API size_t kpp_answer_length(kpp_framing framing, uint8_t command);

/* kpp_decode_frame: checks and splits a frame: at least a header and a checksum, its length
 * field within the bytes given and the checksum matching. Bytes after the frame's own length
 * are ignored.
 * Errors: KPP_ERR_INVALID_ARGUMENT (null pointer), KPP_ERR_SHORT_ANSWER (fewer bytes than the
 * length field says), KPP_ERR_BAD_FRAME (a length no frame has, a wrong checksum). Since: 1.0. */
KPP_API kpp_result kpp_decode_frame(kpp_framing framing, const uint8_t* data, size_t size, kpp_frame* frame);

/* kpp_decode_info, kpp_decode_settings, kpp_decode_report: a decoded answer's record. The frame
 * must be the answer to the command the record belongs to (start KPP_START_DATA) with the
 * whole record. A report decoded here has repeated 0: the sequence rule is the caller's.
 * Errors: KPP_ERR_INVALID_ARGUMENT, KPP_ERR_OTHER_ANSWER (another command's answer),
 * KPP_ERR_SHORT_ANSWER (a payload shorter than the record). Since: 1.0. */
KPP_API kpp_result kpp_decode_info(const kpp_frame* frame, kpp_info* info);
KPP_API kpp_result kpp_decode_settings(const kpp_frame* frame, kpp_settings* settings);
KPP_API kpp_result kpp_decode_report(const kpp_frame* frame, kpp_report* report);

#ifdef __cplusplus
}
#endif

#endif /* KELVARION_PP_H */
