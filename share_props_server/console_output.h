// Messages of the server's command-line actions. The server is a GUI-subsystem program, so
// COM starting it opens no console window; a message goes to the standard handle it was
// given (a pipe or file of a script) or else to the console of the process that started it.
#pragma once

#include <string>

namespace share_props {

void WriteOutput(const std::wstring& text);
void WriteError(const std::wstring& text);

}  // namespace share_props
