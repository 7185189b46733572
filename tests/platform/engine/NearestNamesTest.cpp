// Did-you-mean suggestions: which names count as close, in which order, and how the
// suggestion reads.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/NearestNames.h"

namespace engine {
namespace {

TEST(NearestNamesTest, SuggestsTheClosestNamesFirst) {
    const std::vector<std::string> components = {"UI.Button", "UI.Image", "UI.Text",
                                                 "UI.RectTransform", "Tessel.AudioSource"};
    const std::vector<std::string> members = {"texture", "rect", "pivot", "pixelsPerUnit"};
    const std::vector<std::string> plurals = {"pivots", "pivot"};
    struct Case {
        const char* wanted;
        const std::vector<std::string>* names;
        std::vector<std::string> nearest;
    };
    const Case cases[] = {
        {"UI.Buton", &components, {"UI.Button"}},   // a letter missing
        {"ui.button", &components, {"UI.Button"}},  // case only
        {"UI.Txet", &components, {"UI.Text"}},      // two letters swapped
        {"UI.Imag", &components, {"UI.Image"}},     // the end cut off
        {"pivto", &members, {"pivot"}},             // swapped
        {"rec", &members, {"rect"}},                // short names: one edit
        {"UI.Slider", &components, {}},             // nothing close
        {"UI.Button", &components, {}},             // the name itself is no suggestion
        {"", &members, {}},
        {"pivto", &plurals, {"pivot", "pivots"}},  // the nearer one first
    };
    for (const Case& c : cases)
        EXPECT_EQ(NearestNames(c.wanted, *c.names), c.nearest) << c.wanted;
}

TEST(NearestNamesTest, KeepsToTheLimitAndTheGivenOrderAmongEquals) {
    const std::vector<std::string> names = {"hit2", "hit1", "hit3", "hit4", "hit1"};
    EXPECT_EQ(NearestNames("hit", names), (std::vector<std::string>{"hit2", "hit1", "hit3"}));
    EXPECT_EQ(NearestNames("hit", names, 1), (std::vector<std::string>{"hit2"}));
    EXPECT_EQ(NearestNames(std::string(100000, 'x'), names), std::vector<std::string>{});
}

TEST(NearestNamesTest, DidYouMeanReadsAsAnAside) {
    EXPECT_EQ(DidYouMean("pivto", {"pivot"}), " (did you mean \"pivot\"?)");
    EXPECT_EQ(DidYouMean("hit", {"hit1", "hit2"}), " (did you mean \"hit1\" or \"hit2\"?)");
    EXPECT_EQ(DidYouMean("hit", {"hit1", "hit2", "hit3"}),
              " (did you mean \"hit1\", \"hit2\" or \"hit3\"?)");
    EXPECT_EQ(DidYouMean("zzz", {"hit1"}), "");
}

}  // namespace
}  // namespace engine
