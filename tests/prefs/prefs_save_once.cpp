// Vidurara: a ring around the mouse pointer for presentations.
// Saves the preferences once (the second set of the save loop) and exits with 0. The file
// goes where XDG_CONFIG_HOME says. Options, so that a save can fail as it would for a user:
//   --file-size-limit N  no file may grow beyond N bytes (RLIMIT_FSIZE, SIGXFSZ ignored),
//                        which fails a write like a full disk;
//   --obey-permissions   root gives up the capabilities that let it write anywhere.
#include "PrefsFile.h"
#include "SaveLoopValues.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Dropped from the permitted set as well: access(), which asks with the real user,
// takes root's rights from there.
bool obeyPermissions() {
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  __user_cap_data_struct caps[2]{};
  if (syscall(SYS_capget, &header, caps) != 0)
    return false;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
    for (__u32 *set : {&caps[cap / 32].effective, &caps[cap / 32].permitted})
      *set &= ~(1u << (cap % 32));
  return syscall(SYS_capset, &header, caps) == 0;
}

bool limitFileSize(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

} // namespace

int main(int argc, char *argv[]) {
  for (int i = 1; i < argc; ++i) {
    bool ok = false;
    if (std::strcmp(argv[i], "--obey-permissions") == 0)
      ok = obeyPermissions();
    else if (std::strcmp(argv[i], "--file-size-limit") == 0 && i + 1 < argc)
      ok = limitFileSize(rlim_t(std::strtoull(argv[++i], nullptr, 10)));
    if (!ok) {
      std::fprintf(stderr, "prefs_save_once: cannot apply %s\n", argv[i]);
      return 2;
    }
  }
  QCoreApplication app(argc, argv);
  prefModule::setValues(saveloop::second());
  prefModule::savePrefs();
  return 0;
}
