// The operations that this host does not offer yet: each answers so, and changes nothing.
#include "shell/operations.h"

namespace orvella::shell::operations {
namespace {

CommandResult notYet() {
  return std::unexpected(CommandError{CommandStatus::notOffered, "not offered yet"});
}

}  // namespace

CommandResult newMenu(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuAppend(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuPrepend(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuInsert(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuRemove(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuRemoveAt(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuItems(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuGet(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuPopup(const Json&, const OperationScope&) { return notYet(); }
CommandResult setAsAppMenu(const Json&, const OperationScope&) { return notYet(); }
CommandResult setAsWindowMenu(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuText(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuSetText(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuIsEnabled(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuSetEnabled(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuIsChecked(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuSetChecked(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuSetAccelerator(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuSetIcon(const Json&, const OperationScope&) { return notYet(); }
CommandResult setAsHelpMenu(const Json&, const OperationScope&) { return notYet(); }
CommandResult setAsWindowsMenu(const Json&, const OperationScope&) { return notYet(); }
CommandResult menuSetNativeIcon(const Json&, const OperationScope&) { return notYet(); }
CommandResult newTray(const Json&, const OperationScope&) { return notYet(); }
CommandResult trayById(const Json&, const OperationScope&) { return notYet(); }
CommandResult removeTrayById(const Json&, const OperationScope&) { return notYet(); }
CommandResult traySetIcon(const Json&, const OperationScope&) { return notYet(); }
CommandResult traySetMenu(const Json&, const OperationScope&) { return notYet(); }
CommandResult traySetTooltip(const Json&, const OperationScope&) { return notYet(); }
CommandResult traySetTitle(const Json&, const OperationScope&) { return notYet(); }
CommandResult traySetVisible(const Json&, const OperationScope&) { return notYet(); }
CommandResult traySetTempDir(const Json&, const OperationScope&) { return notYet(); }
CommandResult traySetIconAsTemplate(const Json&, const OperationScope&) { return notYet(); }
CommandResult traySetMenuOnLeftClick(const Json&, const OperationScope&) { return notYet(); }

}  // namespace orvella::shell::operations
