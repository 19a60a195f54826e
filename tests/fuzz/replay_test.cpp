// The player's readers over their kept inputs.
#include "fuzz_targets.h"
#include "replay.h"

namespace {

TEST(FuzzCorpus, ParseKeepsItsInvariants) { Replay("parse", FuzzParse); }
TEST(FuzzCorpus, DriverListKeepsItsInvariants) { Replay("drvlist", FuzzDriverList); }
TEST(FuzzCorpus, FileTypeMatchesTheFirstBytes) { Replay("filetype", FuzzFileType); }

}  // namespace
