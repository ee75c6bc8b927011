// The state images the controls share: which attributes a control's skin may
// set, and which state's image shows for a word of state bits.
#include "skinui/UIStateImages.h"
#include "skinui/controls/UIButton.h"
#include "skinui/controls/UIEdit.h"
#include "skinui/controls/UIScrollBar.h"
#include "skinui/controls/UISlider.h"

#include <gtest/gtest.h>

TEST(StateImages, EachControlTakesTheAttributesOfItsOwnStates)
{
    CButtonUI button;
    CEditUI edit;
    CSliderUI slider;
    CScrollBarUI bar;
    struct Case
    {
        const char* what;
        CControlUI* control;
        const char16_t* attribute;
        CUIStateImages* images;
        UIImageState state;
        bool taken;
    };
    const Case cases[] = {
        {"button normal", &button, u"normalimage", &button.StateImages(), UIImageState::Normal, true},
        {"button disabled", &button, u"disabledimage", &button.StateImages(), UIImageState::Disabled, true},
        {"an edit has no pushed image", &edit, u"pushedimage", &edit.StateImages(), UIImageState::Pushed, false},
        {"edit focused", &edit, u"focusedimage", &edit.StateImages(), UIImageState::Focused, true},
        {"the slider's thumb has no 'normal' word", &slider, u"thumbimage", &slider.ThumbImages(),
         UIImageState::Normal, true},
        {"slider thumb pushed", &slider, u"thumbpushedimage", &slider.ThumbImages(), UIImageState::Pushed, true},
        {"slider: 'thumbnormalimage' is not its name", &slider, u"thumbnormalimage", &slider.ThumbImages(),
         UIImageState::Normal, false},
        {"scroll bar rail hot", &bar, u"railhotimage", &bar.PartImages(CScrollBarUI::PartRail), UIImageState::Hot,
         true},
        {"scroll bar background normal", &bar, u"bknormalimage", &bar.PartImages(CScrollBarUI::PartBackground),
         UIImageState::Normal, true},
        {"a prefix alone is no name", &bar, u"button1image", &bar.PartImages(CScrollBarUI::PartButton1),
         UIImageState::Normal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The attribute's name as its value tells which attribute landed.
        c.control->SetAttribute(c.attribute, c.attribute);
        EXPECT_EQ(CUIString(c.images->Get(c.state)) == c.attribute, c.taken);
    }
}

TEST(StateImages, TheFirstStateInTheControlsOrderWins)
{
    using S = UIImageState;
    struct Case
    {
        const char* what;
        UINT bits;
        S expected;
    };
    // The combo box's order: disabled, pushed, hot, focused.
    const Case cases[] = {
        {"no bit: normal", 0, S::Normal},
        {"hot", UISTATE_HOT, S::Hot},
        {"pushed beats hot", UISTATE_HOT | UISTATE_PUSHED, S::Pushed},
        {"disabled beats everything", UISTATE_DISABLED | UISTATE_FOCUSED | UISTATE_HOT, S::Disabled},
        {"focused last", UISTATE_FOCUSED, S::Focused},
        {"bits with no image state: normal", UISTATE_SELECTED | UISTATE_CAPTURED, S::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CUIStateImages::ByState(c.bits, {S::Disabled, S::Pushed, S::Hot, S::Focused}), c.expected);
    }

    // A button passes over a state whose image is empty.
    CButtonUI button;
    button.StateImages().Set(S::Hot, u"hot.png");
    EXPECT_EQ(button.StateImages().FilledByState(UISTATE_PUSHED | UISTATE_HOT, {S::Pushed, S::Hot}), S::Hot);
    EXPECT_EQ(CUIStateImages::ByState(UISTATE_PUSHED | UISTATE_HOT, {S::Pushed, S::Hot}), S::Pushed);
    EXPECT_EQ(button.StateImages().FilledByState(UISTATE_FOCUSED, {S::Pushed, S::Hot}), S::Normal);
}
