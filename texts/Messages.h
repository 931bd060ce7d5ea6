// Every text a person reads, named. The catalogue of each language (texts/<code>.po) holds one
// entry per name: the name is the entry's msgid, the text its msgstr.
#pragma once

#include <cstddef>

// Adding a message: a line here and an entry in every catalogue; the completeness check in the
// test suite names any catalogue that lacks it.
#define PP_TEXTS_MESSAGES(X) \
    /* the window's captions and items */ \
    X(TabStatus) \
    X(TabSettings) \
    X(GroupPassengers) \
    X(GroupInterface) \
    X(GroupFirmware) \
    X(GroupFaults) \
    X(GroupService) \
    X(GroupDistance) \
    X(GroupCountMode) \
    X(GroupMoreSettings) \
    X(LabelEntering) \
    X(LabelPassing) \
    X(LabelLeaving) \
    X(LabelDoor) \
    X(DoorOpen) \
    X(DoorClosed) \
    X(LabelInterface) \
    X(LabelSpeed) \
    X(LabelPort) \
    X(LabelCounterAddress) \
    X(LabelAddress) \
    X(LabelRs485Address) \
    X(LabelFirmwareVersion) \
    X(LabelSerialNumber) \
    X(LabelSupplyVoltage) \
    X(LabelCountWhen) \
    X(ButtonConnectDesigned) \
    X(ButtonConnect) \
    X(ButtonDisconnect) \
    X(ButtonDefaults) \
    X(ButtonSave) \
    X(CheckSwapInOut) \
    X(CheckIgnoreDoorMotion) \
    X(CheckSeparateInOut) \
    X(CheckIndication) \
    X(RadioSwitchClosed) \
    X(RadioSwitchOpen) \
    X(DistanceCm) \
    X(VoltageV) \
    /* the window's log */ \
    X(LogPortOpened) \
    X(LogCounterConnected) \
    X(LogCounterNotConnected) \
    X(LogCounterDisconnected) \
    X(LogCounterSerialNumber) \
    X(LogReadingSettings) \
    X(LogSettingsRead) \
    X(LogSettingsReadAt) \
    X(LogSettingsReadJoined) \
    X(LogNoSettingsRead) \
    X(LogNoSettingsReadAt) \
    X(LogNoSettingsReadJoined) \
    X(LogAccessibleName) \
    X(LogWritingSettings) \
    X(LogSettingsWritten) \
    X(LogSettingsNotRead) \
    X(LogSpeedChanged) \
    X(LogNoAnswerUsb) \
    X(LogNoAnswerRs485) \
    X(LogBadAnswerRs485) \
    /* the fault diagnosis of a counter report */ \
    X(DiagnosisNotAimed) \
    X(DiagnosisTxNotConnected) \
    X(DiagnosisTxPinsShorted) \
    X(DiagnosisTxShortToGround) \
    X(DiagnosisNormalUsb) \
    X(DiagnosisNormalRs485) \
    X(DiagnosisPowerLoss) \
    /* the desktop menu entry */ \
    X(MenuName) \
    X(MenuComment) \
    /* pp_ctl */ \
    X(CtlSerialNumber) \
    X(CtlFirmware) \
    X(CtlSupplyVoltage) \
    X(CtlVolts) \
    X(CtlImplausibleVoltage) \
    X(CtlExtraValue) \
    X(CtlAddress) \
    X(CtlAddressNote) \
    X(CtlBaud) \
    X(CtlBaudNote) \
    X(CtlBaudImplausible) \
    X(CtlDistance) \
    X(CtlDistanceNote) \
    X(CtlDistanceImplausible) \
    X(CtlModeNote) \
    X(CtlModeCombined) \
    X(CtlModeIndication) \
    X(CtlModeCountWhenSwitchOpen) \
    X(CtlModeSwapInOut) \
    X(CtlModeIgnoreDoorMotion) \
    X(CtlOtherModeBits) \
    X(CtlOtherBytes) \
    X(CtlKeptAsRead) \
    X(CtlSequence) \
    X(CtlPassing) \
    X(CtlPassingNote) \
    X(CtlIn) \
    X(CtlOut) \
    X(CtlDoor) \
    X(CtlDoorOpen) \
    X(CtlDoorClosed) \
    X(CtlStatus) \
    X(CtlDiagnosis) \
    X(CtlMoreHelp) \
    X(CtlNoLanguage)

namespace texts {

enum class Msg {
#define PP_TEXTS_ENUM(name) name,
    PP_TEXTS_MESSAGES(PP_TEXTS_ENUM)
#undef PP_TEXTS_ENUM
};

inline constexpr std::size_t kMessageCount = 0
#define PP_TEXTS_COUNT(name) +1
    PP_TEXTS_MESSAGES(PP_TEXTS_COUNT)
#undef PP_TEXTS_COUNT
    ;

// The message's name, as its catalogue entries are keyed.
const char* Key(Msg m);

}  // namespace texts
