/*
 * Turns the argument list into one ServerCommand in a single pass, then checks the combination
 * once everything has been seen. Any problem ends the parse at once with a command that carries
 * only the error text.
 */
#include "command_line.h"

#include <utility>

namespace share_props {
namespace {

// A lone "/" or "-" is no switch. The comparison skips the first character and covers the whole
// rest, so "-machine" matches "Machine" but "/Mach" doesn't.
bool IsSwitch(const std::wstring& argument, const wchar_t* name) {
  return argument.size() > 1 && (argument[0] == L'/' || argument[0] == L'-') &&
         CompareStringOrdinal(argument.c_str() + 1, -1, name, -1, TRUE) == CSTR_EQUAL;
}

// The action stays at its default, kUsageError, and that is what marks the command as failed.
ServerCommand UsageError(std::wstring error) {
  ServerCommand command;
  command.error = std::move(error);
  return command;
}

}  // namespace

const wchar_t kUsageText[] =
    L"Usage: ShareProps.exe /RegServer [/Machine]\n"
    L"       ShareProps.exe /UnregServer [/Machine]\n"
    L"  /RegServer    register Vornalix.ShareProps for the current user\n"
    L"  /UnregServer  remove that registration\n"
    L"  /Machine      register or remove it for the whole machine instead (needs elevation)\n"
    L"COM starts the server itself with /Embedding when a client creates the object.\n";

ServerCommand ParseCommandLine(const std::vector<std::wstring>& arguments) {
  if (arguments.empty()) {
    return UsageError(L"no action given");
  }
  bool machine = false;
  bool actionSeen = false;
  ServerCommand command;
  for (const std::wstring& argument : arguments) {
    ServerAction action;
    if (IsSwitch(argument, L"Machine")) {
      machine = true;
      // A modifier, not an action: skipping the code below lets it stand before or after the
      // action.
      continue;
    } else if (IsSwitch(argument, L"RegServer")) {
      action = ServerAction::kRegister;
    } else if (IsSwitch(argument, L"UnregServer")) {
      action = ServerAction::kUnregister;
    } else if (IsSwitch(argument, L"Embedding")) {
      action = ServerAction::kServe;
    } else if (IsSwitch(argument, L"?") || IsSwitch(argument, L"Help")) {
      action = ServerAction::kHelp;
    } else {
      return UsageError(L"unknown argument: " + argument);
    }
    // Repeating one action is harmless: /RegServer /RegServer passes, /RegServer /UnregServer is
    // refused.
    if (actionSeen && action != command.action) {
      return UsageError(L"more than one action given");
    }
    actionSeen = true;
    command.action = action;
  }
  // Reached when /Machine was the only switch given.
  if (!actionSeen) {
    return UsageError(L"no action given");
  }
  if (machine) {
    if (command.action != ServerAction::kRegister && command.action != ServerAction::kUnregister) {
      return UsageError(L"/Machine goes with /RegServer or /UnregServer only");
    }
    command.scope = RegistryScope::kMachine;
  }
  return command;
}

}  // namespace share_props
