#include "ViewRules.h"

#include "ui/toolkit/Keys.h"

namespace tk {

namespace {

// Lower case for the scripts a file name here is written in: Latin (with Latin-1) and Cyrillic.
char16_t Lower(char16_t c) {
    if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
    if (c >= 0x410 && c <= 0x42F) return c + 0x20;  // А..Я
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;  // Ѐ..Џ
    return c;
}

}  // namespace

std::string ApplicationTitle(const std::string& executablePath) {
    const size_t slash = executablePath.find_last_of("/\\");
    std::u16string name = ToUtf16(slash == std::string::npos ? executablePath : executablePath.substr(slash + 1));
    name = name.substr(0, name.find(u'.'));
    for (size_t i = 1; i < name.size(); ++i) name[i] = Lower(name[i]);
    return ToUtf8(name);
}

int FitPixelSize(int designed, int smallest, int room, const std::function<int(int)>& widthAt) {
    int px = designed;
    while (px > smallest && widthAt(px) > room) --px;
    return px;
}

}  // namespace tk
