// One object per thread is the contract: 8 threads, each with objects of its own, run SetKey
// (plain and sealed keys), Encrypt, Decrypt and Fingerprint in a loop, and every answer must be
// the one the same work gave when run alone on one thread. Built and run under ThreadSanitizer
// by the tsan preset, where any data race between the objects (shared state in the component,
// the sealing layer, the cipher, the digests or the host strings) is reported.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "CZolvaneTools.h"
#include "nsXPCOM.h"
#include "support/HostString.h"

namespace {

using namespace std::string_literals;

constexpr int kThreads = 8;
constexpr int kRounds = 200;

std::string Encrypt(IZolvaneTools* aTools, const std::string& aText) {
  ztest::HostString text(aText);
  char* sealed = nullptr;
  const nsresult rv = aTools->Encrypt(text.Get(), &sealed);
  std::string result = std::to_string(rv) + ":" + (sealed != nullptr ? sealed : "(null)");
  NS_Free(sealed);
  return result;
}

std::string Decrypt(IZolvaneTools* aTools, const std::string& aHex) {
  ztest::HostString opened("before");
  const nsresult rv = aTools->Decrypt(aHex.c_str(), opened.Get());
  return std::to_string(rv) + ":" + opened.Bytes();
}

std::string SetKey(IZolvaneTools* aTools, const std::string& aKey) {
  ztest::HostString key(aKey);
  PRBool loaded = 7;
  const nsresult rv = aTools->SetKey(key.Get(), &loaded);
  return std::to_string(rv) + ":" + std::to_string(loaded);
}

std::string Fingerprint(IZolvaneTools* aTools, const std::string& aText) {
  ztest::HostString text(aText);
  char* digits = nullptr;
  const nsresult rv = aTools->Fingerprint(text.Get(), &digits);
  std::string result = std::to_string(rv) + ":" + (digits != nullptr ? digits : "(null)");
  NS_Free(digits);
  return result;
}

IZolvaneTools* NewTools() {
  IZolvaneTools* tools = new CZolvaneTools();
  tools->AddRef();
  return tools;
}

// The work of thread aThread, as one log of every answer. Keys and texts depend on the thread
// and the round, so no two threads seal alike; a sealed key is opened under the key before it.
std::string Work(int aThread) {
  std::string log;
  IZolvaneTools* tools = NewTools();
  const std::string name = "thread " + std::to_string(aThread);
  for (int round = 0; round < kRounds; ++round) {
    const std::string key = name + " key " + std::to_string(round % 7);
    const auto length = static_cast<std::size_t>((round * 37 + aThread * 11) % 300);
    const std::string text =
        std::string(length, static_cast<char>('a' + round % 26)) + "\0"s + name;
    log += SetKey(tools, round % 5 == 4 ? ""s : key) + "\n";
    const std::string sealed = Encrypt(tools, text);
    log += sealed + "\n";
    log += Decrypt(tools, sealed.substr(sealed.find(':') + 1)) + "\n";
    log += Decrypt(tools, "0011") + "\n";  // a byte count the cipher refuses
    log += Fingerprint(tools, text) + "\n";
    if (round % 6 == 5) {
      // A sealed key: the text sealed now, opened by the next SetKey under the same key.
      log += SetKey(tools, "crypt:" + sealed.substr(sealed.find(':') + 1)) + "\n";
      log += Encrypt(tools, name) + "\n";
    }
    if (round % 20 == 19) {
      tools->Release();  // a new object now and then: creation and the last Release race too
      tools = NewTools();
    }
  }
  tools->Release();
  return log;
}

TEST(ThreadsTest, EightThreadsWithObjectsOfTheirOwnAnswerAsOneThreadDoes) {
  std::vector<std::string> alone(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    alone[static_cast<std::size_t>(t)] = Work(t);
  }
  std::vector<std::string> together(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &together] { together[static_cast<std::size_t>(t)] = Work(t); });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    EXPECT_EQ(together[static_cast<std::size_t>(t)], alone[static_cast<std::size_t>(t)]);
  }
  // The logs differ between threads: no thread's work is another's.
  EXPECT_NE(alone[0], alone[1]);
}

}  // namespace
