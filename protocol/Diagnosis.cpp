#include "Diagnosis.h"

namespace proto {

std::vector<std::string> DiagnosisLines(uint8_t status, Framing framing) {
    const bool usb = framing == Framing::Direct;
    std::vector<std::string> lines;
    if (status & StatusNoLink) {
        // When several causes are flagged, the last one named here is the one shown.
        std::string cause = "Нет связи. Возможная причина приемник и пердатчик не направлены друг на друга";
        if (status & StatusTxShortToGround)
            cause = "Нет связи. Возможная причина замыкание передатчика (серый провод) на массу";
        else if (status & StatusTxPinsShorted)
            cause = "Нет связи. Возможная причина замкнуты выводы передатчика (серый и серо-белый провода)";
        else if (status & StatusTxNotConnected)
            cause = "Нет связи. Возможная причина передатчик не подключен";
        lines.push_back(cause);
        if (usb && (status & StatusPowerLoss)) lines.push_back("Зафиксировано отключение питания");
        return lines;
    }
    lines.push_back(usb ? "Устройство работает нормально" : "Устройство работает нормально.");
    if (status & StatusPowerLoss) lines.push_back("Зафиксировано отключение питания");
    return lines;
}

}  // namespace proto
