// The three records that travel as frame payloads, byte for byte as on the wire.
#pragma once

#include <bit>
#include <cstdint>

namespace proto {

// The RS485 address a counter has until one is written.
inline constexpr uint8_t DefaultAddress = 250;

static_assert(std::endian::native == std::endian::little, "records are copied straight from little-endian frames");

#pragma pack(push, 1)
struct DeviceInfo {
    uint16_t SerialNumber;
    uint8_t Firmware[9];  // 8-bit code page text, no terminator of its own
    float SupplyVoltage;
    uint16_t Extra;
};

struct DeviceSettings {
    uint8_t Address;
    uint8_t Mode;
    uint8_t Opaque1[8];
    uint8_t Distance;
    uint8_t Opaque2;
    int32_t BaudRate;
};

struct CounterReport {
    uint8_t Sequence;
    uint16_t CountIn;
    uint16_t CountOut;
    uint8_t Mode;
    uint8_t Status;
    uint8_t Spare;
};
#pragma pack(pop)

static_assert(sizeof(DeviceInfo) == 17);
static_assert(sizeof(DeviceSettings) == 16);
static_assert(sizeof(CounterReport) == 8);

// Mode bits, in DeviceSettings and CounterReport.
inline constexpr uint8_t ModeCombined = 0x01;
inline constexpr uint8_t ModeIndication = 0x02;
inline constexpr uint8_t ModeCountWhenSwitchOpen = 0x04;
inline constexpr uint8_t ModeSwapInOut = 0x08;
inline constexpr uint8_t ModeIgnoreDoorMotion = 0x10;

// The RS485 speeds the tool knows, in the order of the speed boxes' items.
inline constexpr int32_t KnownSpeeds[] = {19200, 57600, 115200};
inline constexpr int KnownSpeedCount = 3;

// The speed item for a BaudRate, -1 for a speed the tool does not know.
constexpr int SpeedIndex(int32_t baudRate) {
    for (int i = 0; i < KnownSpeedCount; ++i)
        if (KnownSpeeds[i] == baudRate) return i;
    return -1;
}

// The speed of an item, 0 for an index that names none.
constexpr int32_t SpeedOfIndex(int index) { return index >= 0 && index < KnownSpeedCount ? KnownSpeeds[index] : 0; }

// Status bits of a CounterReport.
inline constexpr uint8_t StatusDoorOpen = 0x01;
inline constexpr uint8_t StatusPowerLoss = 0x02;
inline constexpr uint8_t StatusNoLink = 0x04;
inline constexpr uint8_t StatusTxNotConnected = 0x08;
inline constexpr uint8_t StatusTxPinsShorted = 0x10;
inline constexpr uint8_t StatusTxShortToGround = 0x20;

}  // namespace proto
