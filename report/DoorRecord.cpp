/*
 * Copies a recorder's figures, conditions and door observations into a door record. The verdict is
 * judged at the given tolerance, which the record keeps alongside it so the figures and verdict
 * stay consistent.
 */
#include "report/DoorRecord.h"

namespace report {

void TakeFigures(DoorRecord* record, const proto::AcceptanceRecorder& recorder, double tolerancePercent) {
    record->figures = recorder.figures();
    record->conditions = recorder.conditions();
    record->tolerancePercent = tolerancePercent;
    record->verdict = recorder.verdict(tolerancePercent);
    record->doorSeenOpen = recorder.doorSeenOpen();
    record->doorClosedAtEnd = recorder.doorClosedAtEnd();
    record->countedOutsidePhasesIn = recorder.countedOutsidePhasesIn();
    record->countedOutsidePhasesOut = recorder.countedOutsidePhasesOut();
}

}  // namespace report
