#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <thread>

// Whether the desktop shows the applications' menus in a bar of its own: a D-Bus menu registrar
// owns its name on the session bus. Qt asks the bus that itself, synchronously on the main thread,
// when the first menu bar is made: a round trip of a few milliseconds in the middle of the start.
// Asked here on a thread of its own from the start, the answer is usually in before that.
class GlobalMenuCheck {
public:
    // The name the registrar of such a desktop owns.
    static constexpr char registrarName[] = "com.canonical.AppMenu.Registrar";

    // Asks the session bus, or the bus at that address.
    explicit GlobalMenuCheck(std::optional<std::string> busAddress = std::nullopt);
    // Waits for the question.
    ~GlobalMenuCheck();

    GlobalMenuCheck(const GlobalMenuCheck&) = delete;
    GlobalMenuCheck& operator=(const GlobalMenuCheck&) = delete;

    // The answer; none while it is still on its way. Without a session bus there is no registrar.
    std::optional<bool> registrarPresent() const;

    // Before the first menu bar is made: with no registrar, Qt would make the menu bar an ordinary
    // one inside the window after its own question; telling it so spares the question. With a
    // registrar, or no answer yet, Qt asks as it always does.
    static void spareQtsQuestion(std::optional<bool> registrarPresent);

private:
    enum Answer : int { pending, absent, present };
    std::atomic<int> m_answer{pending};
    std::thread m_thread;
};
