// The server's command line. Switches start with '/' or '-' and are case-insensitive:
//   /RegServer [/Machine]    register (current user by default, machine-wide with /Machine)
//   /UnregServer [/Machine]  remove that registration
//   /Embedding               serve: how COM starts the server for a client
//   /? or /Help              usage
#pragma once

#include <string>
#include <vector>

#include "registration.h"

namespace share_props {

enum class ServerAction { kServe, kRegister, kUnregister, kHelp, kUsageError };

struct ServerCommand {
  ServerAction action = ServerAction::kUsageError;
  RegistryScope scope = RegistryScope::kCurrentUser;
  std::wstring error;  // what was wrong, for kUsageError
};

// arguments excludes the program name.
ServerCommand ParseCommandLine(const std::vector<std::wstring>& arguments);

extern const wchar_t kUsageText[];

}  // namespace share_props
