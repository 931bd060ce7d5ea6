// The Windows view: every text of every language drawn in its control at 96 dpi with the
// window's font, and every item of a box, none cut off by its control or running into its neighbour or past its group's
// frame. The same rule as the Qt view's check, measured with the system's own text metrics; and
// the same again when the system gives a wider font than the design's (a fresh wine prefix
// did), which the window then draws smaller where a text would not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <tuple>

#include "tests/support/LaterTexts.h"
#include "tests/ui/win32/Screenshot.h"
#include "texts/Texts.h"
#include "ui/FormModel.h"
#include "ui/WindowDescription.h"
#include "ui/win32/Fonts.h"
#include "ui/win32/FormView.h"

namespace {

using ui::win32::FormView;

using testing_support::kLaterTexts;
using testing_support::LaterText;

tk::Bounds BoundsOf(HWND hwnd) {
    RECT r{};
    ::GetWindowRect(hwnd, &r);
    ::MapWindowPoints(HWND_DESKTOP, ::GetParent(hwnd), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

int TextWidth(HWND hwnd) {
    const auto font = reinterpret_cast<HFONT>(::SendMessageW(hwnd, WM_GETFONT, 0, 0));
    return ui::win32::MeasureText(font, ui::win32::Widen(ui::win32::WindowText(hwnd))).width;
}

bool Overlap(int top1, int height1, int top2, int height2) { return top1 < top2 + height2 && top2 < top1 + height1; }

// Where a label's text must end: before the next control to its right on its line, else before
// its group's frame.
int LabelRoomRight(const ui::ControlDescription& label, const tk::Bounds& at, const FormView& view) {
    RECT parent{};
    ::GetClientRect(::GetParent(view.window(label.name) ? view.window(label.name) : view.captionWindow(label.name)), &parent);
    int right = parent.right - 1;
    for (const ui::ControlDescription& d : ui::WindowDescription()) {
        if (std::string(d.parent) != label.parent || &d == &label || d.bounds.left <= at.left) continue;
        if (d.kind == tk::Kind::Timer || !d.visible) continue;
        if (Overlap(at.top, at.height, d.bounds.top, d.bounds.height)) right = std::min(right, d.bounds.left);
        if (d.kind == tk::Kind::LabeledEdit) {
            const tk::Bounds c = ui::CaptionBounds(d);
            if (Overlap(at.top, at.height, c.top, c.height)) right = std::min(right, c.left);
        }
    }
    return right;
}

std::string Clipped(const ui::ControlDescription& d, const FormView& view, bool caption = false) {
    // A group's title is its frame's text, not its inside's.
    HWND w = caption ? view.captionWindow(d.name) : d.kind == tk::Kind::GroupBox ? view.textWindow(d.name) : view.window(d.name);
    if (!w) return "no window";
    const tk::Bounds at = BoundsOf(w);
    const int text = TextWidth(w);
    const auto says = [](const char* what, int needed, int room) {
        return needed > room ? std::string(what) + " needs " + std::to_string(needed) + " of " + std::to_string(room) : "";
    };
    if (caption || d.kind == tk::Kind::Label) {
        if (at.width < text) return says("text", text, at.width);
        const int right = LabelRoomRight(d, at, view);
        return at.left + at.width - 1 >= right ? says("label", at.left + at.width, right) : "";
    }
    switch (d.kind) {
    case tk::Kind::GroupBox:
        // The frame leaves its title the room between 7 pixels in from either side.
        return says("title", text + 2 * 7, at.width);
    case tk::Kind::Button:
        return says("text", text + 2 * 2 * ::GetSystemMetrics(SM_CXEDGE), at.width);
    case tk::Kind::CheckBox:
    case tk::Kind::RadioButton:
        // The box, the gap the system leaves after it, the text.
        return says("box and text", ::GetSystemMetrics(SM_CXMENUCHECK) + 4 + text, at.width);
    case tk::Kind::ComboBox: {
        // Each item as the closed box shows it, in its field beside the arrow.
        HWND field = ::FindWindowExW(w, nullptr, L"Edit", nullptr);
        if (!field) return "no field";
        RECT r{};
        ::GetClientRect(field, &r);
        const auto margins = static_cast<DWORD>(::SendMessageW(field, EM_GETMARGINS, 0, 0));
        const int room = r.right - LOWORD(margins) - HIWORD(margins);
        const auto font = reinterpret_cast<HFONT>(::SendMessageW(w, WM_GETFONT, 0, 0));
        const auto count = static_cast<int>(::SendMessageW(w, CB_GETCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            std::wstring item(static_cast<size_t>(::SendMessageW(w, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
            ::SendMessageW(w, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
            item.resize(item.size() - 1);
            const std::string clipped = says(ui::win32::Narrow(item).c_str(), ui::win32::MeasureText(font, item).width, room);
            if (!clipped.empty()) return clipped;
        }
        return "";
    }
    default: return "";
    }
}

struct FontCase {
    const char* name;
    ui::win32::FontChoice font;
};

void PrintTo(const FontCase& c, std::ostream* os) { *os << c.name; }

const FontCase kFonts[] = {
    {"Designed", {}},
    {"AQuarterWider", {L"Tahoma", 125}},
};

class TextsFit : public ::testing::TestWithParam<std::tuple<std::string, FontCase>> {
protected:
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES | ICC_BAR_CLASSES | ICC_STANDARD_CLASSES};
        ::InitCommonControlsEx(&controls);
    }
};

TEST_P(TextsFit, EveryTextInItsControl) {
    const std::string& lang = std::get<0>(GetParam());
    const FontCase& font = std::get<1>(GetParam());
    texts::LanguageScope language(lang);
    ui::FormModel model;
    FormView view{model, {}, font.font};
    ASSERT_EQ(view.dpi(), 96) << "the check runs at the design's scale";

    int checked = 0;
    for (const ui::ControlDescription& d : ui::WindowDescription()) {
        if (std::string(d.parent) == "Form1" || !d.visible || d.shrinkToWidth > 0) continue;
        SCOPED_TRACE(std::string(d.name) + " \"" + (d.kind == tk::Kind::LabeledEdit ? d.caption : d.text) + "\"");
        if (d.kind == tk::Kind::LabeledEdit) {
            EXPECT_EQ(Clipped(d, view, true), "");
            ++checked;
        } else if (d.kind == tk::Kind::Label || d.kind == tk::Kind::GroupBox || d.kind == tk::Kind::Button ||
                   d.kind == tk::Kind::CheckBox || d.kind == tk::Kind::RadioButton || d.kind == tk::Kind::ComboBox) {
            EXPECT_EQ(Clipped(d, view), "");
            ++checked;
        }
    }

    // A picture of each tab in this language as the window starts.
    view.show();
    const char* names[] = {"state", "settings", "acceptance"};
    for (int tab = 0; tab < 3; ++tab) {
        model.pcPass.setActivePageIndex(tab);
        ::RedrawWindow(view.hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        for (int i = 0; i < 10; ++i) view.pump(20);
        const std::string wider = font.font.percent == 100 ? "" : std::string("-") + font.name;
        const std::string path = std::string(PP_BUILD_DIR) + "/win-screenshot-" + lang + wider + "-" + names[tab] + ".png";
        EXPECT_TRUE(win32_test::WriteClientPng(path, view.hwnd())) << path;
    }

    for (const LaterText& t : kLaterTexts) {
        const std::string text = texts::Text(t.message, {t.argument});
        SCOPED_TRACE(std::string(t.control) + " \"" + text + "\"");
        const ui::ControlDescription* row = testing_support::DescriptionOf(t.control);
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(testing_support::PutText(model, t.control, text)) << "no text to set on " << t.control;
        EXPECT_EQ(Clipped(*row, view), "");
        ++checked;
    }
    EXPECT_GT(checked, 40);
}

INSTANTIATE_TEST_SUITE_P(View, TextsFit, ::testing::Combine(::testing::ValuesIn(texts::Languages()), ::testing::ValuesIn(kFonts)),
                         [](const auto& info) { return std::get<0>(info.param) + "_" + std::get<1>(info.param).name; });

}  // namespace
