/*
 * Keeps no state: the given address goes to the opener unaltered.
 */
#include "services/OpenURL.h"

#include "platform/system/Opener.h"

void OpenURL::OpenTab(const std::string& URL) { tw::Opener::open(URL); }

void OpenURL::describe(tw::Describe<OpenURL>& d) { d.op("OpenTab", &OpenURL::OpenTab); }
