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
    X(LogMenuCopy) \
    X(LogMenuSelectAll) \
    X(LogWritingSettings) \
    X(LogSettingsWritten) \
    X(LogSettingsNotRead) \
    X(LogSpeedChanged) \
    X(LogAddressChanged) \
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
    X(CtlSpeedValue) \
    X(CtlBaudImplausible) \
    X(CtlDistance) \
    X(CtlDistanceNote) \
    X(CtlDistanceValue) \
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
    X(CtlNoLanguage) \
    /* pp_ctl's help */ \
    X(HelpGeneral) \
    X(HelpCounterOptions) \
    X(HelpExitCodes) \
    X(HelpExamples) \
    X(HelpPorts) \
    X(HelpInfo) \
    X(HelpSettings) \
    X(HelpCounters) \
    X(HelpWrite) \
    X(HelpCheck) \
    X(HelpWatch) \
    X(HelpScan) \
    X(HelpSniff) \
    /* a failed exchange, in words */ \
    X(FailureNoAnswer) \
    X(FailureShortAnswer) \
    X(FailureRejected) \
    X(FailureOtherAnswer) \
    /* pp_ctl's usage errors */ \
    X(UsageNeedsValue) \
    X(UsageTakesNoValue) \
    X(UsageUnknownOption) \
    X(UsageGuess) \
    X(UsageUnknownCommand) \
    X(UsageNoCommand) \
    X(UsageHelpOneCommand) \
    X(UsageNoArgument) \
    X(UsageTraceEmpty) \
    X(UsageIface) \
    X(UsagePortEmpty) \
    X(UsageAddressList) \
    X(UsageAddressTwice) \
    X(UsageBaudListConverter) \
    X(UsageBaudListAny) \
    X(UsageBaudSpeed) \
    X(UsageBaudConverter) \
    X(UsageBaudOnUsb) \
    X(UsageFromEmpty) \
    X(UsageInterval) \
    X(UsageCount) \
    X(UsageWaitMs) \
    X(UsageBelongsTo) \
    X(UsageBelongsToTwo) \
    X(UsageCsvOrJson) \
    X(UsageWriteNeeds) \
    X(UsageCheckNeeds) \
    X(UsageKeepAddressFrom) \
    X(UsageKeepAddressAndAddress) \
    X(UsagePortsTakesNone) \
    X(UsageChooseCounter) \
    X(UsagePortNotForIface) \
    X(UsagePortNeeded) \
    X(UsageNoBus) \
    X(UsageAddressOnUsb) \
    X(UsageSniffAddress) \
    X(UsageSeveralAddresses) \
    X(UsageFromFile) \
    X(UsageTraceCannotOpen) \
    /* a write's fields and a settings file */ \
    X(FieldAddressRange) \
    X(FieldAddressNotNumber) \
    X(FieldBaudNotSpeed) \
    X(FieldBaudNotNumber) \
    X(FieldDistanceRange) \
    X(FieldDistanceNotNumber) \
    X(FieldNotOnOff) \
    X(FieldNoAssignment) \
    X(FieldUnknown) \
    X(FieldTwice) \
    X(FileNotJson) \
    X(FileEmpty) \
    X(FileNumberTooLarge) \
    X(FileKeyTwice) \
    X(FileNotObject) \
    X(FileUnknownKey) \
    X(FileMissingField) \
    X(FileNotWhole) \
    X(FileNotBoolean) \
    X(FileIsDirectory) \
    X(FileCannotRead) \
    X(FileTooBig) \
    /* opening the port or the converter; the line by name */ \
    X(OpenNotFound) \
    X(OpenNotATerminal) \
    X(OpenNoPermission) \
    X(OpenBusy) \
    X(OpenFailed) \
    X(OpenRefused) \
    X(OpenSerialPort) \
    X(OpenConverterGone) \
    X(OpenConverter) \
    X(OpenNoConverter) \
    X(OpenConverterOr) \
    X(OpenConverterSpeed) \
    X(OpenPortNameTooLong) \
    X(OpenNoPortNamed) \
    X(OpenDriverMissing) \
    X(OpenDriverUnusable) \
    X(OpenHintHeld) \
    X(OpenHintDialout) \
    X(OpenHintPorts) \
    X(LineSerialPort) \
    X(LineConverter) \
    X(LineConverterSpeed) \
    /* pp_ctl's commands: a failed exchange, write, check, watch, scan, sniff, ports */ \
    X(CtlTheCounter) \
    X(CtlTheCounterAt) \
    X(CtlWentAway) \
    X(PortWentAway) \
    X(CtlFailedAt) \
    X(CtlCheckWiring) \
    X(CtlCheckWiringBus) \
    X(WriteReadingFirst) \
    X(WriteNothingWritten) \
    X(WriteNothingToChange) \
    X(WriteDryRun) \
    X(WriteConfirmed) \
    X(WriteWouldChange) \
    X(WriteChanging) \
    X(WriteImplausibleKept) \
    X(WriteAskingNewAddress) \
    X(WriteAddressTaken) \
    X(WriteAddressAnswered) \
    X(WriteConfirmedBut) \
    X(WriteReadingBack) \
    X(WriteGoneConfirmed) \
    X(WriteCheckWith) \
    X(WriteReadBackDiffers) \
    X(WriteWrittenReadBack) \
    X(WriteMatch) \
    X(WriteMoreThanOneAnswer) \
    X(WriteNoConfirmation) \
    X(WriteGoneMayHaveTaken) \
    X(WriteReadingToSettle) \
    X(WriteNewHold) \
    X(WriteOldHold) \
    X(WriteOtherHold) \
    X(WriteUnknownHold) \
    X(WriteFromNowOn) \
    X(CheckAddress) \
    X(CheckTheCounter) \
    X(CheckStandardInput) \
    X(CheckMatches) \
    X(CheckDiffers) \
    X(CheckDifference) \
    X(CheckSummary) \
    X(WatchOne) \
    X(WatchSeveral) \
    X(WatchPortGone) \
    X(WatchWatchedOne) \
    X(WatchWatched) \
    X(WatchCounterSummary) \
    X(WatchReportsOne) \
    X(WatchReports) \
    X(WatchPollsFailedOne) \
    X(WatchPollsFailed) \
    X(WatchNotAnswering) \
    X(WatchBusSummary) \
    X(WatchAnswersAgainOne) \
    X(WatchAnswersAgain) \
    X(WatchAnswers) \
    X(WatchPassing) \
    X(WatchInOut) \
    X(WatchDoorOpen) \
    X(WatchDoorClosed) \
    X(WatchAddress) \
    X(ScanAnnounce) \
    X(ScanAnnounceOne) \
    X(ScanFirst) \
    X(ScanLikelyFirst) \
    X(ScanFound) \
    X(ScanLate) \
    X(ScanGarbled) \
    X(ScanSettingsFailed) \
    X(ScanSettingsLine) \
    X(ScanDistance) \
    X(ScanImplausible) \
    X(ScanStopped) \
    X(ScanStoppedOne) \
    X(ScanScanned) \
    X(ScanScannedOne) \
    X(ScanFoundNone) \
    X(ScanFoundOne) \
    X(ScanFoundMany) \
    X(ScanNothingAnswered) \
    X(ScanOnlyGarbled) \
    X(ScanProgress) \
    X(ScanHintWiring) \
    X(ScanHintTermination) \
    X(ScanHintConverter) \
    X(ScanHintInterface) \
    X(ScanHintPower) \
    X(ScanHintSlow) \
    X(SniffListening) \
    X(SniffNoAnswer) \
    X(SniffWentAway) \
    X(SniffSummary) \
    X(SniffCounterSummary) \
    X(SniffLine) \
    X(SniffMaster) \
    X(SniffNoise) \
    X(SniffNoiseOne) \
    X(SniffRequest) \
    X(SniffAcknowledgement) \
    X(SniffAnswer) \
    X(SniffConfirmation) \
    X(SniffTo) \
    X(SniffRejected) \
    X(SniffCut) \
    X(SniffBadChecksum) \
    X(SniffIdentity) \
    X(SniffSettings) \
    X(SniffReport) \
    X(SniffWriteTaken) \
    X(SniffCommand) \
    X(PortsSerial) \
    X(PortsNone) \
    X(PortsNoPermission) \
    X(PortsConverters) \
    X(PortsConverter) \
    X(PortsServes) \
    X(PortsServesNone) \
    X(PortsDialout) \
    /* lengths of time */ \
    X(DurationHours) \
    X(DurationMinutes) \
    X(DurationSeconds) \
    /* pp_conf's help and start */ \
    X(ConfHelp) \
    X(ConfHelpUserConfigPosix) \
    X(ConfHelpUserConfigWindows) \
    X(ConfHelpQtOptions) \
    X(ConfTraceNeedsFile) \
    X(ConfLangNeedsValue) \
    X(ConfNoHomeFolder) \
    X(ConfCannotMakeFolder) \
    /* remote ports */ \
    X(HelpRemoteOptions) \
    X(UsageNetTimeout) \
    X(UsageNetTimeoutRemote) \
    X(OpenRemotePort) \
    X(OpenRemoteSpeed) \
    X(OpenSpeedFixed) \
    X(LineRemotePort) \
    X(LineRemotePortRaw) \
    X(ScanOneSpeed) \
    X(SniffArrivalTimes) \
    X(WriteSpeedFixed) \
    X(PortsRemote)

namespace texts {

// Each name in PP_TEXTS_MESSAGES becomes one enumerator, in the list's order and with no explicit
// values. TabStatus is therefore 0, and each following name is one more, with no gaps up to
// kMessageCount - 1. That lets a table of kMessageCount texts be indexed by a Msg's value.
// Inserting or moving a line in the list renumbers every message after it. The catalogues are
// keyed by the name that Key gives, not by this number, so they do not change when the numbering
// does.
enum class Msg {
// Expands each entry into "name,". A comma after the last enumerator is allowed. The macro is
// undefined right after use so that the list can be expanded again with another X, as the count
// below does.
#define PP_TEXTS_ENUM(name) name,
    // One expansion of the whole list yields every enumerator, so the enumeration and the list
    // cannot disagree.
    PP_TEXTS_MESSAGES(PP_TEXTS_ENUM)
#undef PP_TEXTS_ENUM
};

// Built from the same list as Msg: it starts at 0 and adds "+1" per entry. A list of three names
// would give 0 +1 +1 +1 = 3. It therefore always equals the number of enumerators, and it is one
// past the last one's value. The lone semicolon after the expansion ends the declaration. Being
// inline constexpr, it is one compile-time constant shared by every translation unit and can serve
// as an array bound.
inline constexpr std::size_t kMessageCount = 0
#define PP_TEXTS_COUNT(name) +1
    PP_TEXTS_MESSAGES(PP_TEXTS_COUNT)
#undef PP_TEXTS_COUNT
    ;

// The message's name, as its catalogue entries are keyed.
const char* Key(Msg m);

}  // namespace texts
