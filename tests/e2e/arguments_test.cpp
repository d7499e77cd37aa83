// The program's arguments: --help and --version answer on standard output
// and exit 0; anything else is refused on standard error with exit status 2.
// None of them reads, creates or changes a file of the working directory.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "kemtrav/version.hpp"
#include "scratch.hpp"

namespace kemtrav::e2e {
namespace {

struct ArgumentsCase {
  std::string name;
  std::vector<std::string> arguments;
  int status;
  std::string out;  // the whole of standard output, or its first line (help) when ending in "..."
  std::string err;  // the first line of standard error
};

class ProgramArguments : public testing::TestWithParam<ArgumentsCase> {};

TEST_P(ProgramArguments, AnswerWithoutTouchingAFile) {
  const ArgumentsCase& c = GetParam();
  Scratch s;
  // An earlier run's files, which must stay as they are.
  s.write("ktinput.data", "0 0 -1 0 0.0 0.0 0.0\n");
  s.write("kt.data", record("2e8", "1473.15", "0.03", "0.005"));
  s.write("kemtrav.out", "old rows\n");
  Launch launch;
  launch.arguments = c.arguments;
  const Outcome o = s.run(launch);
  ASSERT_FALSE(o.timed_out);
  EXPECT_EQ(o.status, c.status);

  const std::string& printed = o.out;
  const std::string& complained = o.err;
  if (c.out.ends_with("...")) {
    EXPECT_EQ(printed.substr(0, printed.find('\n')), std::string_view(c.out).substr(0, c.out.size() - 3));
  } else {
    EXPECT_EQ(printed, c.out);
  }
  EXPECT_EQ(complained.substr(0, complained.find('\n')), c.err);
  if (!c.err.empty()) {
    EXPECT_NE(complained.find("usage: kemtrav"), std::string::npos) << complained;
  }

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(s.work())) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kemtrav.out", "kt.data", "ktinput.data"}));
  EXPECT_EQ(s.read("kemtrav.out"), "old rows\n");
  EXPECT_EQ(s.read("ktinput.data"), "0 0 -1 0 0.0 0.0 0.0\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramArguments,
    testing::Values(ArgumentsCase{"Version", {"--version"}, 0, "kemtrav " + std::string(kemtrav::version()) + "\n", ""},
                    ArgumentsCase{"Help", {"--help"}, 0, "usage: kemtrav [--help | --version]...", ""},
                    ArgumentsCase{"ShortOption",
                                  {"-h"},
                                  2,
                                  "",
                                  "kemtrav: unknown argument \"-h\" (the program reads its files "
                                  "from the working directory)"},
                    ArgumentsCase{"FileName",
                                  {"kt.data"},
                                  2,
                                  "",
                                  "kemtrav: unknown argument \"kt.data\" (the program reads its "
                                  "files from the working directory)"},
                    ArgumentsCase{"Empty",
                                  {""},
                                  2,
                                  "",
                                  "kemtrav: unknown argument \"\" (the program reads its files from the "
                                  "working directory)"},
                    ArgumentsCase{"VersionAndMore",
                                  {"--version", "x"},
                                  2,
                                  "",
                                  "kemtrav: too many arguments, from \"--version\" "
                                  "(the program reads its files from the working "
                                  "directory)"}),
    [](const testing::TestParamInfo<ArgumentsCase>& info) { return info.param.name; });

// The version names a release: three numbers, as the CMake project gives them.
TEST(ProgramVersion, IsMajorMinorPatch) {
  const std::string v(kemtrav::version());
  EXPECT_EQ(v, std::to_string(KEMTRAV_VERSION_MAJOR) + "." + std::to_string(KEMTRAV_VERSION_MINOR) + "." +
                   std::to_string(KEMTRAV_VERSION_PATCH));
}

}  // namespace
}  // namespace kemtrav::e2e
