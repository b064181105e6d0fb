// The zolvane program against the same interface calls made in a loop, against itself at
// other job counts and line lengths, and its peak memory on one whole text, in one run.
//
// Input: ZOLVANE_BENCH_LINES lines (default 1,000,000) of 32 printable bytes from a
// seeded generator, and the same lines sealed under the old key. Each benchmark makes one
// pass over all of them:
//   BM_Loop_Encrypt / _Decrypt / _Rekey     the interface called in a loop in this
//       process (lines already split in memory, results written to /dev/null in 64 KiB
//       pieces): the least any host can do for the work;
//   BM_Program_Encrypt / _Decrypt / _Rekey/jobs:N   zolvane run on the input file with
//       -j N, its output to /dev/null, measured as wall time from spawn to exit;
//   BM_Program_EncryptDefault   the same without -j: the program's default job count.
// Long lines: 20,000 lines of 4 KiB, and the same sealed:
//   BM_Program_EncryptLong / _DecryptLong/jobs:1   zolvane -j1 over them;
//   BM_Program_EncryptLong/jobs:4                  zolvane encrypt -j4 over them.
// One whole text of 128 or 256 MiB:
//   BM_Program_WholePeak/mib:N   zolvane encrypt --whole, run under bench_peak_rss; its
//       counter peak_per_byte is the program's peak resident memory over the text's size.
// bench/ratios.py pairs them: one job within 1.3x of the loop; rekey with 4 jobs at least
// 2.5x faster than with 1 (meaningful only where there are 4 cores: the report's context
// says how many there were); 8 jobs and the default no slower than 4; sealing long lines
// with 4 jobs at least 3.2x faster than with 1 (on 4 cores); sealing long lines at one job
// within 1.2x of opening them; the whole text's peak at most 3.2x its size. Run with
// repetitions (scripts/bench.sh: 5, interleaved) so that the medians decide.
#include <benchmark/benchmark.h>

#include "IZolvaneTools.h"
#include "ZolvaneHostRuntime.h"
#include "nsXPCOM.h"
#include "nsXPCOMStrings.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const char* kOldKey = "bench old key";
constexpr const char* kNewKey = "bench new key";
constexpr std::size_t kLineBytes = 32;
constexpr std::size_t kFlushBytes = 64 * 1024;
// The long-line batch: lines of 4 KiB, enough of them that one pass takes a good part of
// a second at one job.
constexpr std::size_t kLongLineBytes = 4096;
constexpr std::size_t kLongLines = 20000;

std::size_t LineCount() {
  const char* text = std::getenv("ZOLVANE_BENCH_LINES");
  return text ? std::strtoull(text, nullptr, 10) : 1000000;
}

void Require(bool aTrue, const char* aWhat) {
  if (!aTrue) {
    throw std::runtime_error(aWhat);
  }
}

// The host runtime with the component loaded; objects come keyed.
class Component {
 public:
  Component() {
    Require(NS_SUCCEEDED(ZolvaneHost_CreateRuntime(&mRuntime)), "runtime");
    Require(NS_SUCCEEDED(ZolvaneHost_LoadComponentLibrary(mRuntime, ZOLVANE_BENCH_COMPONENT)),
            "load");
  }
  ~Component() { ZolvaneHost_ShutdownRuntime(mRuntime); }
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  IZolvaneTools* Create(const std::string& aKey) {
    IZolvaneTools* tools = nullptr;
    Require(NS_SUCCEEDED(ZolvaneHost_ComponentManager(mRuntime)->CreateInstanceByContractID(
                ZOLVANETOOLS_CONTRACTID, nullptr, IZolvaneTools::kIID,
                reinterpret_cast<void**>(&tools))),
            "create");
    nsCStringContainer key;
    NS_CStringContainerInit2(key, aKey.data(), static_cast<PRUint32>(aKey.size()));
    PRBool loaded = PR_FALSE;
    Require(NS_SUCCEEDED(tools->SetKey(key, &loaded)) && loaded, "key");
    NS_CStringContainerFinish(key);
    return tools;
  }

 private:
  ZolvaneHostRuntime* mRuntime = nullptr;
};

// Output that goes to /dev/null in pieces, as a program's would.
class Sink {
 public:
  Sink() : mFd(::open("/dev/null", O_WRONLY | O_CLOEXEC)) { Require(mFd >= 0, "/dev/null"); }
  ~Sink() { ::close(mFd); }
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  void Add(const char* aData, std::size_t aLength) {
    mBuffer.append(aData, aLength);
    mBuffer += '\n';
    if (mBuffer.size() >= kFlushBytes) {
      Flush();
    }
  }
  void Flush() {
    Require(::write(mFd, mBuffer.data(), mBuffer.size()) == static_cast<ssize_t>(mBuffer.size()),
            "write");
    mBuffer.clear();
  }

 private:
  int mFd;
  std::string mBuffer;
};

// Seals aText with aTools into aSink; the text passes without a copy.
void SealInto(IZolvaneTools* aTools, const char* aText, std::size_t aLength, Sink& aSink) {
  nsCStringContainer text;
  NS_CStringContainerInit2(text, aText, static_cast<PRUint32>(aLength),
                           NS_CSTRING_CONTAINER_INIT_DEPEND | NS_CSTRING_CONTAINER_INIT_SUBSTRING);
  char* sealed = nullptr;
  Require(NS_SUCCEEDED(aTools->Encrypt(text, &sealed)) && sealed, "encrypt");
  aSink.Add(sealed, std::char_traits<char>::length(sealed));
  NS_Free(sealed);
  NS_CStringContainerFinish(text);
}

// A temporary folder for the inputs, removed (with the files named in it) at exit.
struct TempFiles {
  std::string mDir;
  std::vector<std::string> mFiles;
};

TempFiles& Temp() {
  static TempFiles* temp = [] {
    auto* made = new TempFiles;
    char dir[] = "/tmp/zolvane-bench-XXXXXX";
    Require(::mkdtemp(dir) != nullptr, "temp dir");
    made->mDir = dir;
    std::atexit([] {
      for (const std::string& file : Temp().mFiles) {
        std::remove(file.c_str());
      }
      ::rmdir(Temp().mDir.c_str());
    });
    return made;
  }();
  return *temp;
}

std::string TempFile(const std::string& aName) {
  TempFiles& temp = Temp();
  temp.mFiles.push_back(temp.mDir + "/" + aName);
  return temp.mFiles.back();
}

struct Inputs {
  std::string mPlainFile;
  std::string mSealedFile;
  std::vector<std::string> mPlain;
  std::vector<std::string> mSealed;
};

void WriteLines(const std::string& aPath, const std::vector<std::string>& aLines) {
  FILE* file = std::fopen(aPath.c_str(), "wb");
  Require(file != nullptr, "input file");
  for (const std::string& line : aLines) {
    std::fwrite(line.data(), 1, line.size(), file);
    std::fputc('\n', file);
  }
  Require(std::fclose(file) == 0, "input file");
}

Inputs& TheInputs() {
  static Inputs* inputs = [] {
    auto* made = new Inputs;
    std::mt19937_64 random(20261230);
    std::uniform_int_distribution<int> printable(0x21, 0x7e);
    const std::size_t count = LineCount();
    made->mPlain.resize(count);
    for (std::string& line : made->mPlain) {
      line.resize(kLineBytes);
      for (char& c : line) {
        c = static_cast<char>(printable(random));
      }
    }
    Component component;
    IZolvaneTools* tools = component.Create(kOldKey);
    made->mSealed.reserve(count);
    for (const std::string& line : made->mPlain) {
      nsCStringContainer text;
      NS_CStringContainerInit2(text, line.data(), static_cast<PRUint32>(line.size()));
      char* sealed = nullptr;
      Require(NS_SUCCEEDED(tools->Encrypt(text, &sealed)) && sealed, "encrypt");
      made->mSealed.emplace_back(sealed);
      NS_Free(sealed);
      NS_CStringContainerFinish(text);
    }
    tools->Release();
    made->mPlainFile = TempFile("plain");
    made->mSealedFile = TempFile("sealed");
    WriteLines(made->mPlainFile, made->mPlain);
    WriteLines(made->mSealedFile, made->mSealed);
    return made;
  }();
  return *inputs;
}

// Runs aArgv (aArgv[0] the program's path), stdin from aInput, stdout to /dev/null; exit
// status 0 required.
// Spawned rather than forked: fork copies the page tables of this process, which holds its
// inputs in memory (hundreds of MiB), and that copy, several milliseconds, would be timed as
// part of every run (measured: 10 ms more on each run of the 4 KiB lines, -j1 and -j4 alike).
// posix_spawn starts the child in this process's memory until it execs.
void Run(std::vector<std::string> aArgv, const std::string& aInput) {
  std::vector<char*> argv;
  for (std::string& arg : aArgv) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  Require(::posix_spawn_file_actions_init(&actions) == 0, "spawn actions");
  Require(::posix_spawn_file_actions_addopen(&actions, 0, aInput.c_str(), O_RDONLY, 0) == 0 &&
              ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0,
          "spawn actions");
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  Require(spawned == 0, "spawn");
  int status = 0;
  Require(::waitpid(child, &status, 0) == child, "wait");
  Require(WIFEXITED(status) && WEXITSTATUS(status) == 0, "zolvane failed");
}

// Runs zolvane with aArgs, stdin from aInput, stdout to /dev/null; exit status 0 required.
void RunProgram(const std::vector<std::string>& aArgs, const std::string& aInput) {
  std::vector<std::string> argv{ZOLVANE_BENCH_PROGRAM};
  argv.insert(argv.end(), aArgs.begin(), aArgs.end());
  Run(std::move(argv), aInput);
}

// The long-line batch as two files: plain lines, and the same lines sealed under the old
// key. Only the files are kept: the benchmarks run the program on them.
struct LongInputs {
  std::string mPlainFile;
  std::string mSealedFile;
};

const LongInputs& TheLongInputs() {
  static const LongInputs inputs = [] {
    LongInputs made{TempFile("long-plain"), TempFile("long-sealed")};
    std::mt19937_64 random(20261231);
    std::uniform_int_distribution<int> printable(0x21, 0x7e);
    std::vector<std::string> plain(kLongLines, std::string(kLongLineBytes, '\0'));
    for (std::string& line : plain) {
      for (char& c : line) {
        c = static_cast<char>(printable(random));
      }
    }
    WriteLines(made.mPlainFile, plain);
    Component component;
    IZolvaneTools* tools = component.Create(kOldKey);
    std::vector<std::string> sealed;
    sealed.reserve(plain.size());
    for (const std::string& line : plain) {
      nsCStringContainer text;
      NS_CStringContainerInit2(text, line.data(), static_cast<PRUint32>(line.size()));
      char* digits = nullptr;
      Require(NS_SUCCEEDED(tools->Encrypt(text, &digits)) && digits, "encrypt");
      sealed.emplace_back(digits);
      NS_Free(digits);
      NS_CStringContainerFinish(text);
    }
    tools->Release();
    WriteLines(made.mSealedFile, sealed);
    return made;
  }();
  return inputs;
}

// A file of aMiB MiB of printable bytes and no line break: one whole text. Written in
// pieces, so this process never holds it.
std::string WholeInput(std::int64_t aMiB) {
  static std::vector<std::pair<std::int64_t, std::string>> made;
  for (const auto& [mib, path] : made) {
    if (mib == aMiB) {
      return path;
    }
  }
  const std::string path = TempFile("whole-" + std::to_string(aMiB));
  FILE* file = std::fopen(path.c_str(), "wb");
  Require(file != nullptr, "input file");
  std::mt19937_64 random(static_cast<std::uint64_t>(aMiB));
  std::uniform_int_distribution<int> printable(0x21, 0x7e);
  std::string piece(1 << 20, '\0');
  for (std::int64_t i = 0; i < aMiB; ++i) {
    for (char& c : piece) {
      c = static_cast<char>(printable(random));
    }
    Require(std::fwrite(piece.data(), 1, piece.size(), file) == piece.size(), "input file");
  }
  Require(std::fclose(file) == 0, "input file");
  made.emplace_back(aMiB, path);
  return path;
}

void Items(benchmark::State& aState, const std::vector<std::string>& aLines) {
  aState.SetItemsProcessed(aState.iterations() * static_cast<std::int64_t>(aLines.size()));
}

void BM_Loop_Encrypt(benchmark::State& aState) {
  const Inputs& inputs = TheInputs();
  Component component;
  IZolvaneTools* tools = component.Create(kOldKey);
  for (auto _ : aState) {
    Sink sink;
    for (const std::string& line : inputs.mPlain) {
      SealInto(tools, line.data(), line.size(), sink);
    }
    sink.Flush();
  }
  tools->Release();
  Items(aState, inputs.mPlain);
}

void BM_Loop_Decrypt(benchmark::State& aState) {
  const Inputs& inputs = TheInputs();
  Component component;
  IZolvaneTools* tools = component.Create(kOldKey);
  nsCStringContainer opened;
  NS_CStringContainerInit(opened);
  for (auto _ : aState) {
    Sink sink;
    for (const std::string& line : inputs.mSealed) {
      Require(NS_SUCCEEDED(tools->Decrypt(line.c_str(), opened)), "decrypt");
      const char* data = nullptr;
      const PRUint32 length = NS_CStringGetData(opened, &data);
      sink.Add(data, length);
    }
    sink.Flush();
  }
  NS_CStringContainerFinish(opened);
  tools->Release();
  Items(aState, inputs.mSealed);
}

void BM_Loop_Rekey(benchmark::State& aState) {
  const Inputs& inputs = TheInputs();
  Component component;
  IZolvaneTools* from = component.Create(kOldKey);
  IZolvaneTools* to = component.Create(kNewKey);
  nsCStringContainer opened;
  NS_CStringContainerInit(opened);
  for (auto _ : aState) {
    Sink sink;
    for (const std::string& line : inputs.mSealed) {
      Require(NS_SUCCEEDED(from->Decrypt(line.c_str(), opened)), "decrypt");
      const char* data = nullptr;
      const PRUint32 length = NS_CStringGetData(opened, &data);
      SealInto(to, data, length, sink);
    }
    sink.Flush();
  }
  NS_CStringContainerFinish(opened);
  from->Release();
  to->Release();
  Items(aState, inputs.mSealed);
}

void BM_Program_Encrypt(benchmark::State& aState) {
  const Inputs& inputs = TheInputs();
  const std::string jobs = std::to_string(aState.range(0));
  for (auto _ : aState) {
    RunProgram({"encrypt", "-j", jobs, "--key", kOldKey}, inputs.mPlainFile);
  }
  Items(aState, inputs.mPlain);
}

void BM_Program_Decrypt(benchmark::State& aState) {
  const Inputs& inputs = TheInputs();
  const std::string jobs = std::to_string(aState.range(0));
  for (auto _ : aState) {
    RunProgram({"decrypt", "-j", jobs, "--key", kOldKey}, inputs.mSealedFile);
  }
  Items(aState, inputs.mSealed);
}

void BM_Program_Rekey(benchmark::State& aState) {
  const Inputs& inputs = TheInputs();
  const std::string jobs = std::to_string(aState.range(0));
  for (auto _ : aState) {
    RunProgram({"rekey", "-j", jobs, "--from", kOldKey, "--to", kNewKey}, inputs.mSealedFile);
  }
  Items(aState, inputs.mSealed);
}

void BM_Program_EncryptDefault(benchmark::State& aState) {
  const Inputs& inputs = TheInputs();
  for (auto _ : aState) {
    RunProgram({"encrypt", "--key", kOldKey}, inputs.mPlainFile);
  }
  Items(aState, inputs.mPlain);
}

// zolvane -j N (the benchmark's argument) of aCommand over one file of the long lines.
void LongLinePass(benchmark::State& aState, const char* aCommand, const std::string& aFile) {
  const std::string jobs = std::to_string(aState.range(0));
  for (auto _ : aState) {
    RunProgram({aCommand, "-j", jobs, "--key", kOldKey}, aFile);
  }
  aState.SetBytesProcessed(aState.iterations() *
                           static_cast<std::int64_t>(kLongLines * kLongLineBytes));
}

void BM_Program_EncryptLong(benchmark::State& aState) {
  LongLinePass(aState, "encrypt", TheLongInputs().mPlainFile);
}

void BM_Program_DecryptLong(benchmark::State& aState) {
  LongLinePass(aState, "decrypt", TheLongInputs().mSealedFile);
}

// zolvane encrypt --whole on one text; the counter is its peak resident memory per byte of
// the text, as bench_peak_rss measures it from outside.
void BM_Program_WholePeak(benchmark::State& aState) {
  const std::string input = WholeInput(aState.range(0));
  const std::string report = TempFile("peak-" + std::to_string(aState.range(0)));
  double peak = 0;
  for (auto _ : aState) {
    Run({ZOLVANE_BENCH_PEAK_RSS, report, ZOLVANE_BENCH_PROGRAM, "encrypt", "--whole", "--key",
         kOldKey},
        input);
    FILE* file = std::fopen(report.c_str(), "r");
    Require(file != nullptr, "peak report");
    long bytes = 0;
    const bool read = std::fscanf(file, "%ld", &bytes) == 1;
    std::fclose(file);
    Require(read && bytes > 0, "peak report");
    peak = static_cast<double>(bytes);
  }
  const double text = static_cast<double>(aState.range(0)) * (1 << 20);
  aState.counters["peak_per_byte"] = peak / text;
  aState.SetBytesProcessed(aState.iterations() * static_cast<std::int64_t>(text));
}

// One pass is long (seconds), so one iteration per repetition.
#define ZOLVANE_PASS(bm) BENCHMARK(bm)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond)
ZOLVANE_PASS(BM_Loop_Encrypt);
ZOLVANE_PASS(BM_Program_Encrypt)->ArgName("jobs")->Arg(1)->Arg(4)->Arg(8);
ZOLVANE_PASS(BM_Program_EncryptDefault);
ZOLVANE_PASS(BM_Loop_Decrypt);
ZOLVANE_PASS(BM_Program_Decrypt)->ArgName("jobs")->Arg(1);
ZOLVANE_PASS(BM_Loop_Rekey);
ZOLVANE_PASS(BM_Program_Rekey)->ArgName("jobs")->Arg(1)->Arg(4);
ZOLVANE_PASS(BM_Program_EncryptLong)->ArgName("jobs")->Arg(1)->Arg(4);
ZOLVANE_PASS(BM_Program_DecryptLong)->ArgName("jobs")->Arg(1);
ZOLVANE_PASS(BM_Program_WholePeak)->ArgName("mib")->Arg(128)->Arg(256);

}  // namespace

int main(int argc, char** argv) {
  cpu_set_t set;
  const int cores = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  benchmark::AddCustomContext("cores", std::to_string(cores));
  benchmark::AddCustomContext("lines", std::to_string(LineCount()));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
