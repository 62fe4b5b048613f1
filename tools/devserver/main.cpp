/*
 * Runs the development server from the command line: it parses the options, loads saved data,
 * binds the port, prepares an account if one is wanted and then serves. Exit code 2 stands for bad
 * arguments, including a refused address or token, and 1 for a failure to load or bind. What the
 * caller needs to connect is printed before run starts.
 */
#include "DevServer.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

void usage()
{
    std::cerr << "usage: devserver [--port N] [--demo] [--email E] [--token T] [--google-client-id ID] [--data FILE]\n"
                 "  --port N              port on 127.0.0.1 (default 8765; 0 takes a free one)\n"
                 "  --demo                seed an account with lists and tasks and print its token\n"
                 "  --email E --token T   create the account E signed in by token T\n"
                 "  --google-client-id ID the OAuth client the fake Google endpoints accept\n"
                 "  --data FILE           keep accounts, tokens and tasks in FILE between runs\n";
}

bool readPort(const std::string& text, int& port)
{
    // Five digits at most keep std::stoi from throwing on overflow. 99999 still parses and fails
    // the range check, with port already overwritten, so its value must not be used after false.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    port = std::stoi(text);
    return port <= 65535;
}

}  // namespace

int main(int argc, char** argv)
{
    int port = 8765;
    bool demo = false;
    std::optional<std::string> email;
    std::optional<std::string> token;
    devserver::DevServer::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // A missing or refused value makes the condition false, so the argument drops through to
        // the usage branch.
        if (arg == "--port" && hasValue && readPort(argv[i + 1], port)) {
            ++i;
        } else if (arg == "--demo") {
            demo = true;
        } else if (arg == "--email" && hasValue) {
            email = argv[++i];
        } else if (arg == "--token" && hasValue) {
            token = argv[++i];
        } else if (arg == "--google-client-id" && hasValue) {
            options.googleClientId = argv[++i];
        } else if (arg == "--data" && hasValue && argv[i + 1][0] != '\0') {
            options.dataFile = argv[++i];
        } else {
            usage();
            return 2;
        }
    }
    if (token && !email) {
        std::cerr << "devserver: --token needs --email\n";
        return 2;
    }

    devserver::DevServer server(options);
    if (const auto problem = server.load()) {
        std::cerr << "devserver: " << *problem << "\n";
        return 1;
    }
    const int bound = server.bind(port);
    if (bound < 0) {
        std::cerr << "devserver: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    // With port 0 the bound number differs from the requested one, so bound is printed. std::endl
    // flushes, which lets a program reading a pipe see the address at once.
    std::cout << "listening on http://127.0.0.1:" << bound << std::endl;

    if (demo || email) {
        const std::string address = email.value_or("demo@example.com");
        // An account kept in the data file keeps its tasks: the demo is seeded once.
        const bool known = server.hasAccount(address);
        // Has to follow hasAccount: asked afterwards, it would find the account just added and the
        // demo would not be seeded.
        const auto account = server.addAccount(address, token);
        if (!account) {
            std::cerr << "devserver: invalid e-mail address or token\n";
            return 2;
        }
        if (demo && !known)
            server.seedDemo(account->email);
        std::cout << "account: " << account->email << "\n"
                  << "token: " << account->token << std::endl;
    }
    server.run();
    return 0;
}
