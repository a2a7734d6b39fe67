// The options menu's key bindings through the input task: the listed actions, key assignment and rebinding.

#include "GameTestSupport.h"
#include "Input/Input.h"

namespace {

// Each test builds its own input task from an action file it writes. TearDown destroys that task
// before the base fixture's teardown runs.
class KeyBindingScripts : public GameTest {
protected:
    /// An input task (not started) holding the bindings of an Actions.cfg of the test's own.
    CNInput& Input(const std::string& actions)
    {
        // The path resolver's cache is cleared after writing, so the lookup of Actions.cfg finds
        // the file just written and not an earlier resolution.
        Write("Actions.cfg", actions);
        GetPathResolver().ClearCache();
        // Assigning a new task replaces, and so destroys, any task from an earlier call in the
        // same test.
        m_input = std::make_unique<CNInput>();
        EXPECT_EQ(m_input->ReadActionFile("Actions.cfg"), S_OK);
        return *m_input;
    }
    void TearDown() override
    {
        m_input.reset();
        GameTest::TearDown();
    }

    std::unique_ptr<CNInput> m_input;
};

// Three records, one per CRLF-ended line, each holding an action name, its display text, its key
// and a flag separated by semicolons. The tests below expect the keys in this order: Space, LCtrl,
// 3.
const char* kThreeActions = "fire;Fire;Space;false\r\nturbo;Turbo;LCtrl;false\r\nlook;Look;3;true\r\n";

} // namespace

TEST_F(KeyBindingScripts, ActionNamesListKeysAndTextsInFileOrder)
{
    Input(kThreeActions);
    // GetActionNames gives a count, then a table of keys and a table of texts in file order. The
    // chunk flattens them into globals because Global reads back only scalars.
    ASSERT_EQ(Run("n, keys, texts = GetActionNames()\n"
                  "k = table.concat(keys, '|'); t = table.concat(texts, '|'); c = #keys .. ',' .. #texts"),
              "");
    EXPECT_EQ(Global("n"), "3");
    EXPECT_EQ(Global("k"), "Space|LCtrl|3");
    EXPECT_EQ(Global("t"), "Fire|Turbo|Look");
    EXPECT_EQ(Global("c"), "3,3");
}

TEST_F(KeyBindingScripts, WithoutAnInputTaskTheListIsEmptyAndNothingHappens)
{
    // No Input() call here, so no task exists. The calls must not raise, and the list comes back
    // as a count of 0 with two empty tables.
    ASSERT_EQ(Run("n, keys, texts = GetActionNames(); c = #keys + #texts\n"
                  "SetAssignKey(); SetAction('Fire', 'LCtrl', false)"),
              "");
    EXPECT_EQ(Global("n"), "0");
    EXPECT_EQ(Global("c"), "0");
}

TEST_F(KeyBindingScripts, SetAssignKeyArmsTheTasksKeyAssignment)
{
    CNInput& input = Input(kThreeActions);
    EXPECT_FALSE(input.IsAssigningKey());
    ASSERT_EQ(Run("SetAssignKey()"), "");
    EXPECT_TRUE(input.IsAssigningKey());
}

TEST_F(KeyBindingScripts, SetActionRebindsByDisplayText)
{
    CNInput& input = Input(kThreeActions);
    // Binding Fire to LCtrl takes that key away from Turbo, which then reads "undefined key". The
    // task records 29 as LCtrl's code.
    ASSERT_EQ(Run("SetAction('Fire', 'LCtrl', false)"), "");
    EXPECT_EQ(input.Actions().bindings.at("turbo").keyText, "undefined key");
    EXPECT_EQ(input.Actions().bindings.at("fire").keyText, "LCtrl");
    EXPECT_EQ(input.Actions().bindings.at("fire").code, 29);

    // A display text or key that is not text rebinds nothing, and the script goes on.
    LogCapture log;
    // Arguments of the wrong type are logged under SetAction rather than raised, so the assignment
    // to done still runs.
    ASSERT_EQ(Run("SetAction({}, 'Space'); SetAction('Turbo'); done = true"), "");
    EXPECT_EQ(Global("done"), "true");
    EXPECT_EQ(input.Actions().bindings.at("turbo").keyText, "undefined key");
    EXPECT_TRUE(log.Contains("SetAction"));
}

TEST_F(KeyBindingScripts, AKeyNameTheTableDoesNotKnowRebindsNothing)
{
    CNInput& input = Input(kThreeActions);
    LogCapture log;
    // Key names are matched as written: lowercase "space" does not find "Space", so both actions
    // keep their keys and each miss is logged.
    ASSERT_EQ(Run("SetAction('Fire', 'space', false); SetAction('Turbo', 'Numpad 9', false)"), "");
    EXPECT_TRUE(log.Contains("SetAction: \"space\" names no key; \"Fire\" keeps its key")) << log.Text();
    EXPECT_TRUE(log.Contains("\"Numpad 9\" names no key"));
    EXPECT_EQ(input.Actions().bindings.at("fire").keyText, "Space");
    EXPECT_EQ(input.Actions().bindings.at("turbo").keyText, "LCtrl");
}
