// quorvel-emulator: serves a local, in-memory stand-in of the service's REST API until it gets
// SIGTERM or SIGINT. Prints "listening on http://HOST:PORT" as its first line.
#include "emulator/json_text.h"
#include "emulator/server.h"

#include <pthread.h>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// Returns the exit code 2, so main can end with "return usage(...)".
int usage(const std::string& why) {
  std::cerr << "quorvel-emulator: " << why << "\n"
            << "usage: quorvel-emulator --listen HOST:PORT --token TOKEN [--oauth-token TOKEN]"
               " [--page-size N] [--seed FILE] [--connections N] [--rate-limit N]\n";
  return 2;
}

// --help: the options and what the emulator prints, on stdout, exit code 0.
int help() {
  std::cout << "usage: quorvel-emulator --listen HOST:PORT --token TOKEN [--oauth-token TOKEN]"
               " [--page-size N] [--seed FILE]\n"
               "Serves an in-memory stand-in of the service's REST API v2 until SIGTERM or SIGINT.\n"
               "  --listen HOST:PORT   address to listen on (port 0: any free port)\n"
               "  --token TOKEN        the access token requests must carry (Authorization: TOKEN)\n"
               "  --oauth-token TOKEN  an OAuth token accepted as well (Authorization: Bearer TOKEN)\n"
               "  --page-size N        items per page of a list reply, 1 to 1000\n"
               "  --seed FILE          load this JSON state at start\n"
               "  --help               print this text\n"
               "Its first line on stdout is \"listening on http://HOST:PORT\"; point the provider's api_host\n"
               "(or QUORVEL_API_HOST) at that address and its access_token at TOKEN.\n";
  return 0;
}

// Splits at the last colon, because an IPv6 host has colons of its own: "[::1]:8080" gives host
// "::1" and port 8080. On failure the options stay unchanged.
bool splitListen(const std::string& text, emulator::Options& options) {
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  std::string host = text.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  try {
    size_t used = 0;
    int port = std::stoi(text.substr(colon + 1), &used);
    // stoi stops at the first character that is no digit and reports how many it read: for "80x"
    // that is 2 of 3, so the text is refused. An empty or overflowing port throws and is caught
    // below.
    if (used != text.size() - colon - 1 || port < 0 || port > 65535 || host.empty()) return false;
    options.host = host;
    options.port = port;
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  emulator::Options options;
  std::string seed;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Tested before the check for a value, since help is the one option that takes none.
    if (arg == "--help" || arg == "-h") return help();
    if (i + 1 >= argc) return usage("missing value for " + arg);
    // Takes the next argument whatever it looks like, and moves i past it so the loop does not
    // read it as an option.
    std::string value = argv[++i];
    if (arg == "--listen") {
      if (!splitListen(value, options)) return usage("--listen wants HOST:PORT");
    } else if (arg == "--token") {
      options.token = value;
    } else if (arg == "--oauth-token") {
      options.oauthToken = value;
    } else if (arg == "--page-size") {
      try {
        long n = std::stol(value);
        // The range is checked on the signed number; after the cast to size_t, -1 would be a huge
        // page size.
        if (n < 1 || n > 1000) return usage("--page-size wants 1 to 1000");
        options.pageSize = static_cast<size_t>(n);
      } catch (const std::exception&) {
        return usage("--page-size wants a number");
      }
    } else if (arg == "--connections") {
      // Connections served at once; each holds a worker while it stays open.
      try {
        long n = std::stol(value);
        if (n < 1 || n > 65536) return usage("--connections wants 1 to 65536");
        options.threads = static_cast<size_t>(n);
      } catch (const std::exception&) {
        return usage("--connections wants a number");
      }
    } else if (arg == "--rate-limit") {
      // API requests per second per token, answered 429 beyond it; 0: no limit.
      try {
        long n = std::stol(value);
        if (n < 0 || n > 1000000) return usage("--rate-limit wants 0 to 1000000");
        options.rateLimit = static_cast<size_t>(n);
      } catch (const std::exception&) {
        return usage("--rate-limit wants a number");
      }
    } else if (arg == "--seed") {
      seed = value;
    } else {
      return usage("unknown option " + arg);
    }
  }
  // Either token is enough; without one no request could be authorized.
  if (options.token.empty() && options.oauthToken.empty()) return usage("--token is required");

  // Handle the stop signals on one thread of our own; every other thread has them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  // Has to come before the server is created and started, because new threads inherit this mask. A
  // thread without it could receive SIGTERM and the default action would end the process before
  // server.stop() runs.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  // Writing to a connection that the client has closed then fails with an error instead of killing
  // the process.
  std::signal(SIGPIPE, SIG_IGN);

  emulator::Emulator server(options);
  if (!seed.empty()) {
    std::ifstream in(seed);
    if (!in) return usage("cannot read seed file " + seed);
    std::stringstream text;
    text << in.rdbuf();
    try {
      auto state = emulator::parseJson(text.str(), emulator::kMaxStateDepth, "the seed");
      // Held until the end of the try block, so the load runs under the store's lock. Seeding
      // comes before start, so the first request already sees the state.
      auto lock = server.store().lock();
      server.store().load(state);
    } catch (const std::exception& e) {
      std::cerr << "quorvel-emulator: bad seed file " << seed << ": " << e.what() << "\n";
      return 2;
    }
  }
  // The result is the port to announce, which matters when port 0 asked for any free one; a
  // negative result means that listening failed.
  int port = server.start();
  if (port < 0) {
    std::cerr << "quorvel-emulator: cannot listen on " << options.host << ":" << options.port << "\n";
    return 1;
  }
  // Puts back the brackets that splitListen removed, as a URL needs them around an IPv6 host:
  // "::1" is shown as "[::1]".
  std::string shown = options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
  // std::endl flushes, so a program reading this through a pipe gets the line now and not when the
  // emulator exits.
  std::cout << "listening on http://" << shown << ":" << port << std::endl;

  int signal = 0;
  // Blocks until a stop signal comes. One that arrived during startup was kept pending by the mask
  // and ends the wait at once.
  sigwait(&stopSignals, &signal);
  server.stop();
  return 0;
}
