/*
 * Checks the shortcut lists as data: the command numbers, the single record with its stored form
 * and label, and how a manager loads, resets and saves its three lists. A stored set is judged
 * when the manager is created; a passing set is kept and written back, while a failing one gives
 * way to the defaults in memory and stays as it was on disk. Most tests therefore store a value
 * first, make a manager, and compare its lists, the persistent value and the number of writes. The
 * last part runs the same rules over the files the program ships with.
 */
#include "HotkeyFixture.h"

#include "services/hotkeys/Hotkey.h"
#include "services/hotkeys/HotkeyType.h"

#include <QFile>

using namespace HotkeyFixture;

namespace {

// `dictionary` with the given values replaced; an invalid value removes the key.
QVariantMap with(QVariantMap dictionary, std::initializer_list<std::pair<const char *, QVariant>> values)
{
    // `dictionary` is a copy, so the caller's entry stays as it was.
    for (const auto &[key, value] : values) {
        if (value.isValid())
            dictionary.insert(QLatin1String(key), value);
        else
            dictionary.remove(QLatin1String(key));
    }
    return dictionary;
}

// --- the command set and the record

TEST(HotkeyType, RawValuesNameTheElevenCommandsOnly)
{
    // The commands fill 1 to 11 without a gap, so 0 and 12 are the nearest values on either side
    // that have to be refused.
    const struct {
        qint64 raw;
        std::optional<HotkeyType> type;
    } cases[] = {
        {-1, std::nullopt}, {0, std::nullopt},           {1, HotkeyType::Play},
        {7, HotkeyType::ToggleFavorite}, {11, HotkeyType::GlobalOpen}, {12, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(hotkeyTypeFromRawValue(c.raw), c.type) << c.raw;
    ASSERT_EQ(kLocalHotKeyTypes.size(), 11u);
    for (size_t index = 0; index < kLocalHotKeyTypes.size(); ++index)
        EXPECT_EQ(rawValue(kLocalHotKeyTypes[index]), qint64(index + 1));
    EXPECT_EQ(std::vector<HotkeyType>(kGlobalHotKeyTypes.begin(), kGlobalHotKeyTypes.end()),
              std::vector<HotkeyType>{HotkeyType::GlobalOpen});
}

TEST(Hotkey, EqualMeansTheSameKeyAndModifiersWhateverTextAndCommand)
{
    const Hotkey play(QStringLiteral("Ctrl+P"), 33, kCtrl, 1);
    // Another text and command 10 in place of 1 make no difference. This is what lets a bare key
    // press be looked up in a list.
    EXPECT_TRUE(play == Hotkey(QStringLiteral("other"), 33, kCtrl, 10));
    EXPECT_FALSE(play == Hotkey(QStringLiteral("Ctrl+P"), 33, kCtrl | kShift, 1));
    EXPECT_FALSE(play == Hotkey(QStringLiteral("Ctrl+P"), 34, kCtrl, 1));
}

TEST(Hotkey, NormalisedFlagsKeepTheModifiersHelpAndTheHighByteOnly)
{
    // Two rows mark the edges. 0x0100'0000 and 0x8000'0000 are the lowest and highest bit of the
    // byte that is kept, and both survive. The last row sets the whole low word and bit 32, just
    // above that byte, and comes out as 0.
    const struct {
        quint64 flags;
        quint64 normalized;
    } cases[] = {
        {kCtrl | KeyModifierFlags::kCapsLock, kCtrl},
        {kShift | KeyModifierFlags::kNumericPad, kShift},
        {KeyModifierFlags::kFunction | kAlt | kSuper, kAlt | kSuper},
        {KeyModifierFlags::kHelp | 0x0100'0000 | 0x8000'0000, KeyModifierFlags::kHelp | 0x0100'0000 | 0x8000'0000},
        {0xFFFF | (quint64(1) << 32), 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Hotkey::normalizedFlags(c.flags), c.normalized) << std::hex << c.flags;
}

// Shortcut texts read as the desktop writes them: modifiers in a fixed order, a letter in
// capitals and a named key as the key table spells it, never shouted ("Ctrl+SPACE").
TEST(Hotkey, DisplayTextReadsLikeTheDesktopsShortcutLabels)
{
    // The label always runs Shift, Ctrl, Alt, Super, whatever order the flags are combined in:
    // Super, Alt and Shift with "f" give "Shift+Alt+Super+F". Only a single letter is raised to a
    // capital; "Page Up" and "Keypad +" stay as the table spells them.
    const struct {
        quint64 flags;
        const char *keyName;
        const char *text;
    } cases[] = {
        {kSuper | kAlt | kShift, "f", "Shift+Alt+Super+F"},
        {0, "f", "F"},
        {kCtrl, "Space", "Ctrl+Space"},
        {kCtrl | kShift | kAlt | kSuper, "Page Up", "Shift+Ctrl+Alt+Super+Page Up"},
        {kCtrl, "Keypad +", "Ctrl+Keypad +"},
        {kAlt, "F4", "Alt+F4"},
        {kShift, "Print", "Shift+Print"},
        {kCtrl, ",", "Ctrl+,"},
        {0, "Left", "Left"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Hotkey::displayText(c.flags, QString::fromUtf8(c.keyName)), QString::fromUtf8(c.text)) << c.keyName;
}

TEST(Hotkey, StoredEntriesReadBackAsWrittenAndMalformedOnesAreRefused)
{
    // Flags beyond the signed range are written bit for bit and read back unchanged.
    const Hotkey wide(QStringLiteral("W"), 65535, ~quint64(0), -3);
    // Goes through the bytes of a property list, not just the dictionary. All 64 bits set can be
    // held by a signed integer only as -1, and have to come back as the full unsigned value.
    const QVariant written = PropertyList::read(PropertyList::write(wide.dictionary())).value;
    const HotkeyPtr read = Hotkey::fromDictionary(written);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text(), wide.text());
    // The largest keycode that fits 16 bits.
    EXPECT_EQ(read->keyCode(), 65535);
    EXPECT_EQ(read->flags(), ~quint64(0));
    // Reading an entry does not ask whether its type names a command; -3 is kept as it is.
    EXPECT_EQ(read->type(), -3);

    const HotkeyPtr real = Hotkey::fromDictionary(
        with(entry(QStringLiteral("A"), 38, kCtrl, 1), {{"keyCode", 38.9}, {"type", 1.0}}));
    ASSERT_TRUE(real) << "numbers may be reals";
    // The fraction is cut off, not rounded: 38.9 gives 38 and not 39.
    EXPECT_EQ(real->keyCode(), 38);
    EXPECT_EQ(real->type(), 1);

    // Spoils a single key of an otherwise good entry, so each refusal has one possible cause. An
    // invalid value takes the key out altogether.
    const auto changed = [](const char *key, const QVariant &value) {
        return with(entry(QStringLiteral("A"), 38, kCtrl, 1), {{key, value}});
    };
    // 65536 is one more than 16 bits can hold and would wrap to 0 if it were simply narrowed. The
    // Boolean is refused although a QVariant would convert it to a number.
    const struct {
        const char *name;
        QVariant entry;
    } refused[] = {
        {"not a dictionary", QStringLiteral("Ctrl+A")},
        {"no text", changed("text", {})},
        {"text a number", changed("text", 5)},
        {"key code as text", changed("keyCode", QStringLiteral("38"))},
        {"key code negative", changed("keyCode", -1)},
        {"key code beyond 16 bits", changed("keyCode", 65536)},
        {"flags a Boolean", changed("flags", true)},
        {"no type", changed("type", {})},
    };
    for (const auto &c : refused)
        EXPECT_FALSE(Hotkey::fromDictionary(c.entry)) << c.name;
}

// --- loading and saving at creation

enum class Expect { Stored, Defaults, Empty };

struct LoadCase {
    const char *name;
    QVariant stored; // the user default "Hotkeys"; invalid: none
    Expect local;
    Expect global;
    Expect system;
    // Whether creating the manager saves the set. That depends on the local and global lists
    // alone: a set without system shortcuts gets the default ones and is still written.
    bool written;
};

void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

QVariantMap withLists(const QVariant &local, const QVariant &global, const QVariant &system = QVariant())
{
    QVariantMap hotkeys{{QStringLiteral("Local Hotkeys"), local}, {QStringLiteral("Global Hotkeys"), global}};
    // An invalid `system` leaves the key out, which is not the same as an empty list: the missing
    // key brings in the defaults, the empty list is kept.
    if (system.isValid())
        hotkeys.insert(QStringLiteral("System Hotkeys"), system);
    return hotkeys;
}

// A user's own set, different from the fixture defaults in every list.
QVariantList userLocal()
{
    QVariantList local;
    // For type 1 this is the text "Ctrl+1" on keycode 10, for type 11 "Ctrl+11" on keycode 20, so
    // no two entries are equal. The flags also hold Shift, which the text leaves out; loading does
    // not compare the two.
    for (qint64 type = 1; type <= 11; ++type)
        local.append(entry(QStringLiteral("Ctrl+%1").arg(type), 9 + type, kCtrl | kShift, type));
    return local;
}
const QVariantList kUserGlobal{entry(QStringLiteral("Super+G"), kG, kSuper, 11)};
const QVariantList kUserSystem{entry(QStringLiteral("Super+L"), kL, kSuper, 0)};

QVariantList replaced(QVariantList list, int index, const QVariant &value)
{
    // Works on a copy; `index` must lie inside the list.
    list[index] = value;
    return list;
}

// A set passes with eleven readable local entries of eleven different types and exactly one global
// entry of whatever type. If either list fails, all three go back to the defaults, even when only
// one entry is at fault: a second entry of type 1 in place of type 2 still makes eleven entries,
// but costs the user the global and system lists too. When the stored value is missing or is no
// dictionary, the lists stay empty and nothing is written.
const LoadCase kLoadCases[] = {
    {"UsersSetIsKeptAndWritten", withLists(userLocal(), kUserGlobal, kUserSystem), Expect::Stored, Expect::Stored,
     Expect::Stored, true},
    {"TwoLocalEntriesShareAType",
     withLists(replaced(userLocal(), 1, entry(QStringLiteral("x"), 90, 0, 1)), kUserGlobal, kUserSystem),
     Expect::Defaults, Expect::Defaults, Expect::Defaults, false},
    {"TwelveLocalEntries", withLists(userLocal() + QVariantList{entry(QStringLiteral("x"), 90, 0, 4)}, kUserGlobal, kUserSystem),
     Expect::Defaults, Expect::Defaults, Expect::Defaults, false},
    {"EmptyGlobalList", withLists(userLocal(), QVariantList(), kUserSystem), Expect::Defaults, Expect::Defaults,
     Expect::Defaults, false},
    {"DoubledGlobalList", withLists(userLocal(), kUserGlobal + kUserGlobal, kUserSystem), Expect::Defaults,
     Expect::Defaults, Expect::Defaults, false},
    {"GlobalEntryOfAnyType", withLists(userLocal(), QVariantList{entry(QStringLiteral("Super+G"), kG, kSuper, 3)}, kUserSystem),
     Expect::Stored, Expect::Stored, Expect::Stored, true},
    {"EmptySystemList", withLists(userLocal(), kUserGlobal, QVariantList()), Expect::Stored, Expect::Stored,
     Expect::Stored, true},
    {"KeyCodeStoredAsText",
     withLists(replaced(userLocal(), 4, with(entry(QStringLiteral("x"), 14, 0, 5), {{"keyCode", QStringLiteral("14")}})),
               kUserGlobal, kUserSystem),
     Expect::Defaults, Expect::Defaults, Expect::Defaults, false},
    {"EntryThatIsNoDictionary", withLists(replaced(userLocal(), 0, QStringLiteral("Ctrl+1")), kUserGlobal, kUserSystem),
     Expect::Defaults, Expect::Defaults, Expect::Defaults, false},
    {"LocalListNotAnArray", withLists(QStringLiteral("none"), kUserGlobal, kUserSystem), Expect::Defaults,
     Expect::Defaults, Expect::Defaults, false},
    {"NoSystemList", withLists(userLocal(), kUserGlobal), Expect::Stored, Expect::Stored, Expect::Defaults, true},
    {"NoHotkeysAtAll", QVariant(), Expect::Empty, Expect::Empty, Expect::Empty, false},
    {"HotkeysNotADictionary", QVariantList{userLocal()}, Expect::Empty, Expect::Empty, Expect::Empty, false},
};

class LoadingAtCreation : public Environment, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(LoadingAtCreation, KeepsOrResetsTheListsAndWritesOnlyAPassingSet)
{
    const LoadCase &c = GetParam();
    // The environment has not registered the defaults file, so without this call there is no
    // "Hotkeys" value at all.
    if (c.stored.isValid())
        store(c.stored);
    // Storing the case was itself a write of the key and must not be counted.
    hotkeysWrites = 0;

    const auto manager = makeManager();

    // Gives an empty map when the stored value is missing or not a dictionary; those cases expect
    // empty lists and never look into it.
    const QVariantMap storedValue = c.stored.toMap();
    // Turns the expected outcome for one list into the entries to compare with: the user's own
    // from the stored value, the fixture's, or none.
    const auto expected = [&storedValue](Expect expect, const char *key, const QVariantList &defaults) {
        switch (expect) {
        case Expect::Stored:
            return storedValue.value(QLatin1String(key)).toList();
        case Expect::Defaults:
            return defaults;
        case Expect::Empty:
            break;
        }
        return QVariantList();
    };
    EXPECT_EQ(stored(manager->localHotkeys()), expected(c.local, "Local Hotkeys", fixtureLocal()));
    EXPECT_EQ(stored(manager->globalHotkeys()), expected(c.global, "Global Hotkeys", fixtureGlobal()));
    EXPECT_EQ(stored(manager->systemHotkeys()), expected(c.system, "System Hotkeys", fixtureSystem()));

    if (c.written) {
        // A single save for the whole set, not one for each list.
        EXPECT_EQ(hotkeysWrites, 1);
        // Built from the lists in memory, so where the stored set had no system shortcuts the
        // saved one has to contain the defaults that were filled in.
        EXPECT_EQ(UserDefaults::standard().persistentObject(QStringLiteral("Hotkeys")),
                  QVariant(QVariantMap{{QStringLiteral("Local Hotkeys"), stored(manager->localHotkeys())},
                                       {QStringLiteral("Global Hotkeys"), stored(manager->globalHotkeys())},
                                       {QStringLiteral("System Hotkeys"), stored(manager->systemHotkeys())}}));
    } else {
        EXPECT_EQ(hotkeysWrites, 0);
        // A refused set is left alone on disk: the user's value stays although the manager works
        // with the defaults.
        EXPECT_EQ(UserDefaults::standard().persistentObject(QStringLiteral("Hotkeys")), c.stored);
    }
}

INSTANTIATE_TEST_SUITE_P(StoredValues, LoadingAtCreation, ::testing::ValuesIn(kLoadCases),
                         [](const auto &info) { return std::string(info.param.name); });

// --- resets

using Resets = Environment;

TEST_F(Resets, ResetReplacesTheListsInMemoryAndLeavesTheStoredValue)
{
    const QVariantMap users = withLists(userLocal(), kUserGlobal, kUserSystem);
    store(users);
    const auto manager = makeManager();
    // Creating the manager wrote the passing set once; from here on only the reset is counted.
    hotkeysWrites = 0;

    manager->resetHotkeys();

    EXPECT_EQ(stored(manager->localHotkeys()), fixtureLocal());
    EXPECT_EQ(stored(manager->globalHotkeys()), fixtureGlobal());
    EXPECT_EQ(stored(manager->systemHotkeys()), fixtureSystem());
    EXPECT_EQ(hotkeysWrites, 0);
    // The user's set is still the persistent one, so without a save the next start would bring it
    // back.
    EXPECT_EQ(UserDefaults::standard().persistentObject(QStringLiteral("Hotkeys")), QVariant(users));

    // A confirmed reset is kept by the save that follows it.
    manager->saveHotkeys();
    EXPECT_EQ(hotkeysWrites, 1);
    EXPECT_EQ(UserDefaults::standard().persistentObject(QStringLiteral("Hotkeys")), QVariant(fixtureHotkeys()));
}

// After each reset the lists that were not meant are checked as well. That is how a reset of one
// list that also touched another would be noticed.
TEST_F(Resets, EachListResetsAloneFromItsOwnKey)
{
    store(withLists(userLocal(), kUserGlobal, kUserSystem));
    const auto manager = makeManager();

    manager->resetGlobalHotkeys();
    EXPECT_EQ(stored(manager->localHotkeys()), userLocal());
    EXPECT_EQ(stored(manager->globalHotkeys()), fixtureGlobal());
    EXPECT_EQ(stored(manager->systemHotkeys()), kUserSystem);

    manager->resetSystemHotkeys();
    EXPECT_EQ(stored(manager->systemHotkeys()), fixtureSystem());
    EXPECT_EQ(stored(manager->localHotkeys()), userLocal());

    manager->resetLocalHotkeys();
    EXPECT_EQ(stored(manager->localHotkeys()), fixtureLocal());
}

TEST_F(Resets, AMissingOrUnusableDefaultsFileLeavesTheListsEmpty)
{
    store(withLists(userLocal(), kUserGlobal, kUserSystem));
    const auto manager = makeManager();
    const struct {
        const char *name;
        // Brings the defaults file into the state under test. The first case deletes the file and
        // the next ones create it again, so they do not depend on each other.
        std::function<void()> prepare;
    } cases[] = {
        {"missing", [this] { QFile::remove(defaultsPath); }},
        {"not a property list", [this] { writeFile(defaultsPath, "Ctrl+Alt+M"); }},
        {"a property list of another kind", [this] { writeFile(defaultsPath, PropertyList::write(QVariantList{1, 2})); }},
        {"Hotkeys not a dictionary", [this] { writeDefaults(QStringLiteral("none")); }},
        {"lists not arrays",
         [this] { writeDefaults(withLists(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"))); }},
    };
    for (const auto &c : cases) {
        // Each list gets one entry before every case. Otherwise the empty lists left by the
        // previous case would satisfy the checks even if the reset did nothing.
        manager->setLocalHotkeys({std::make_shared<const Hotkey>(QStringLiteral("x"), 10, 0, 1)});
        manager->setGlobalHotkeys({std::make_shared<const Hotkey>(QStringLiteral("x"), 10, 0, 11)});
        manager->setSystemHotkeys({std::make_shared<const Hotkey>(QStringLiteral("x"), 10, 0, 0)});
        c.prepare();
        // The file is read at the time of the reset: the manager was created while it was still
        // good, and yet has to end up with empty lists.
        manager->resetHotkeys();
        EXPECT_TRUE(manager->localHotkeys().isEmpty()) << c.name;
        EXPECT_TRUE(manager->globalHotkeys().isEmpty()) << c.name;
        EXPECT_TRUE(manager->systemHotkeys().isEmpty()) << c.name;
    }
}

TEST_F(Resets, DefaultsThatFailTheTestAreUsedAsReadWithoutALoop)
{
    // Five local entries where eleven are required, so the defaults themselves would be refused as
    // a stored set.
    writeDefaults(withLists(fixtureLocal().mid(0, 5), fixtureGlobal(), fixtureSystem()));
    // The empty global list makes this set fail and sends the manager to the defaults.
    store(withLists(userLocal(), QVariantList(), kUserSystem));
    hotkeysWrites = 0;

    const auto manager = makeManager();

    // The five entries are taken as they are. Judging them again would lead to another reset with
    // the same result, and so on without end.
    EXPECT_EQ(stored(manager->localHotkeys()), fixtureLocal().mid(0, 5));
    EXPECT_EQ(hotkeysWrites, 0);
    // Saving applies the same test: a set that fails is neither written nor replaced in memory.
    manager->saveHotkeys();
    EXPECT_EQ(stored(manager->localHotkeys()), fixtureLocal().mid(0, 5));
    EXPECT_EQ(hotkeysWrites, 0);
}

// --- the key names and the switch

using KeyNames = Environment;

TEST_F(KeyNames, AreReadOnceFromTheKeyCodesFileAndAreEmptyWithoutAUsableOne)
{
    {
        const auto manager = makeManager();
        EXPECT_EQ(manager->keycodes().value(QStringLiteral("41")), QVariant(QStringLiteral("f")));
        // Changes the file after the names have been read; the manager must go on giving the old
        // name.
        writeKeyCodes({{QStringLiteral("41"), QStringLiteral("changed")}});
        EXPECT_EQ(manager->keycodes().value(QStringLiteral("41")), QVariant(QStringLiteral("f")));
    }
    // In turn: no bytes at all, a property list whose root is an array and not a dictionary, and
    // bytes that are no property list.
    for (const QByteArray &contents : {QByteArray(), QByteArray("<plist><array/></plist>"), QByteArray("garbage")}) {
        writeFile(keyCodesPath, contents);
        EXPECT_TRUE(makeManager()->keycodes().isEmpty()) << contents.constData();
    }
    QFile::remove(keyCodesPath);
    EXPECT_TRUE(makeManager()->keycodes().isEmpty());
}

using EnabledSwitch = Environment;

TEST_F(EnabledSwitch, TakesABooleanOrANumberFromTheSettingAndStaysOnOtherwise)
{
    // Only Booleans and numbers can turn the shortcuts off, and any number but 0 means on. The
    // text "NO" and a list holding false are neither, so the switch stays on, as it does with no
    // value.
    const struct {
        QVariant stored;
        bool enabled;
    } cases[] = {
        {QVariant(), true},       {true, true}, {false, false}, {qint64(0), false}, {qint64(5), true},
        {0.0, false},             {QStringLiteral("NO"), true}, {QVariantList{false}, true},
    };
    for (const auto &c : cases) {
        UserDefaults::standard().setValue(QStringLiteral("Hotkeys Enabled"), c.stored);
        // A new manager for every case, as the switch is taken from the setting at creation.
        EXPECT_EQ(makeManager()->hotkeysEnabled(), c.enabled) << c.stored.toString().toStdString();
    }
}

// --- the shipped files

class BundledFiles : public ::testing::Test
{
protected:
    // Unlike Environment, this leaves the resource paths alone, so the tests read the real bundled
    // files. Only the user's settings are temporary.
    void SetUp() override
    {
        ASSERT_TRUE(xdg.isValid());
        UserDefaults::setStandard(new UserDefaults(xdg.configHome() + QStringLiteral("/settings.plist")));
    }
    void TearDown() override { UserDefaults::setStandard(nullptr); }

    TemporaryXdgFolders xdg;
    RecordingApplicationControl application;
};

TEST_F(BundledFiles, DefaultsHoldAPassingSetWhoseTextsAreWhatARecordingWouldShow)
{
    QVariantMap bundled;
    {
        // Read here without the manager, to have something independent to compare its result with.
        QFile file(BundleResources::path(QStringLiteral("Defaults.plist")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "the defaults file ships with the program";
        bundled = PropertyList::read(file.readAll()).value.toMap();
    }
    EXPECT_EQ(bundled.value(QStringLiteral("Hotkeys Enabled")), QVariant(true));
    ASSERT_TRUE(UserDefaults::standard().registerDefaultsFromFile(BundleResources::path(QStringLiteral("Defaults.plist"))));

    HotkeyManager manager(HotkeyManager::Platform{&application, [] { return nullptr; }});

    // Nothing was stored by the test, so a persistent value can only come from the save at
    // creation, and that happens only for a set that passes.
    EXPECT_EQ(UserDefaults::standard().persistentObject(QStringLiteral("Hotkeys")), bundled.value(QStringLiteral("Hotkeys")))
        << "the defaults pass the save test as shipped";
    ASSERT_EQ(manager.localHotkeys().size(), 11);
    ASSERT_EQ(manager.globalHotkeys().size(), 1);
    EXPECT_FALSE(manager.systemHotkeys().isEmpty());
    EXPECT_TRUE(manager.hotkeysEnabled());

    QList<HotkeyPtr> all = manager.localHotkeys() + manager.globalHotkeys() + manager.systemHotkeys();
    for (const HotkeyPtr &hotkey : all) {
        // The table is keyed by the decimal keycode. A missing key gives an invalid value, whose
        // type is not QString, so it fails the next line.
        const QVariant name = manager.keycodes().value(QString::number(hotkey->keyCode()));
        ASSERT_EQ(name.typeId(), QMetaType::QString) << hotkey->text().toStdString() << " has a key name";
        // A shipped text must equal the label built from its flags and key name, or recording the
        // same keys again would change how it reads.
        EXPECT_EQ(hotkey->text(), Hotkey::displayText(hotkey->flags(), name.toString()));
        // The shipped flags contain none of the bits that normalising drops, such as Caps Lock or
        // the numeric pad.
        EXPECT_EQ(hotkey->flags(), Hotkey::normalizedFlags(hotkey->flags()));
    }
    for (qsizetype index = 0; index < manager.localHotkeys().size(); ++index) {
        const HotkeyPtr &local = manager.localHotkeys().at(index);
        // Index 0 has to be type 1 and index 10 type 11.
        EXPECT_EQ(local->type(), index + 1) << "one entry per command, in command order";
        for (const HotkeyPtr &system : manager.systemHotkeys())
            EXPECT_FALSE(*local == *system) << local->text().toStdString() << " is the desktop's";
        // Starting at index + 1 compares each pair once, 55 pairs for eleven entries. Two equal
        // entries would leave the later command out of reach, as only the first match runs.
        for (qsizetype other = index + 1; other < manager.localHotkeys().size(); ++other)
            EXPECT_FALSE(*local == *manager.localHotkeys().at(other)) << local->text().toStdString();
    }
    // The loop above has shown that the last local entry is type 11, so this compares GlobalOpen
    // with GlobalOpen.
    EXPECT_TRUE(*manager.localHotkeys().last() == *manager.globalHotkeys().first())
        << "GlobalOpen is the same combination in both lists";
    EXPECT_EQ(manager.globalHotkeys().first()->type(), rawValue(HotkeyType::GlobalOpen));
}

} // namespace
