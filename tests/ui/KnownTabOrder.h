// The window's tab order as its users know it, written out once for the tests that hold the
// description and each view to it.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

inline std::vector<std::string> KnownTabOrder() {
    return {"memoInfo", "pcPass",
            // Состояние: gbError (3) then gbInteface (4); the other groups take no focus
            "memoError", "cbInterface", "btConnect", "leAdrConnRS", "cbBaudRateConnect", "cbComPort",
            // Настройки: gbSpeed, gbMode, gbOtherCfg, btDefault, btSave, gbAdr
            "tbSpeed", "cbChangeInEx", "cbDoorFiltr", "cbInpExit", "cbInd", "rbSwitchOn", "rbSwitchOff", "btDefault",
            "btSave", "leAdrChange", "cbBaudRateSetup",
            // Проверка: gbAccTest (what is tested, the start), gbAccWalk (the walk's buttons), then the
            // save; the figures take no focus
            "leAccVehicle", "leAccDoor", "leAccPasses", "btAccStart", "btAccRide", "btAccNext", "btAccTallyIn",
            "btAccTallyOut", "btAccUndo", "btAccSave"};
}

}  // namespace testing_support
