#pragma once

#include <QString>
#include <span>

namespace velvena {

// How a setting is kept in settings.ini.
enum class SettingKind {
    Check,      // "1" ticked, "0" not; any non-zero number reads as ticked
    Radio,      // as Check; ticking one unticks the other radio buttons of its section
    GroupCheck, // the check mark of a group box, as Check
    Text,       // the text as typed
    Index,      // the selected item of a combo box, -1 for none
    Integer,    // a spin edit's value or a track bar's position
    Time,       // "H:mm:ss"
    Colour,     // red in the low byte, blue in the high byte, as a decimal integer
    Memo,       // not in settings.ini: the lines live in Settings/<name>.txt
    Templates,  // the SMS template list: Settings/SMSTemplates.dat
};

// One persisted setting: the control's objectName is the key, its parent's name the section.
struct SettingDef {
    const char *name;
    const char *section;
    SettingKind kind;
    const char *defaultValue; // as written to the file; memo lines separated by '\n'
    int items = 0;            // item count of a combo box with fixed items; 0 when filled at run time
    int minimum = 0;          // range of a track bar; both 0 when the value is not bounded
    int maximum = 0;
};

// Every persisted setting of the settings window and the main window, in page order.
std::span<const SettingDef> settingsList();
// nullptr for a name that is not a setting; names match case-insensitively.
const SettingDef *findSetting(const QString &name);

// Keys of settings.ini that belong to no settings control.
struct FixedKeyDef {
    const char *section;
    const char *key;
    const char *defaultValue;
};

// Written by SaveSettings, read by LoadSettings, in the order they are written.
std::span<const FixedKeyDef> fixedKeys();
// Written by SaveFinanceSettings, read by LoadFinanceSettings: combo indexes and the last user.
std::span<const FixedKeyDef> financeKeys();

} // namespace velvena
