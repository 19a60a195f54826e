// The layer's readers over their kept inputs.
#include "fuzz_targets.h"
#include "replay.h"

// Runs each target over its own corpus folder through Replay, which expects 0 for each input and
// skips if the folder is absent. ProfileFuzzOne is declared here because fuzz_targets.h does not
// list it.
int ProfileFuzzOne(const uint8_t* data, size_t size);

namespace {

TEST(FuzzCorpus, CommandLineConversionKeepsOptions) { Replay("cmdline", FuzzCommandLine); }
TEST(FuzzCorpus, SettingsCallsReadWhatTheFileLists) { Replay("settings", FuzzSettings); }
TEST(FuzzCorpus, ProfileParserKeepsTheText) { Replay("profile", ProfileFuzzOne); }
TEST(FuzzCorpus, ScriptActionsCarryTheirLines) { Replay("script", FuzzScript); }
TEST(FuzzCorpus, ElfCheckSaysWhyItRefuses) { Replay("elfcheck", FuzzElfCheck); }
TEST(FuzzCorpus, ResourceCompilerFaultsNameTheirPlace) { Replay("rc", FuzzResourceScript); }

}  // namespace
