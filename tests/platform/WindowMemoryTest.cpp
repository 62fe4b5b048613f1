/*
 * Checks that the window frame and column widths survive from one run to the next, and that a
 * saved frame is fitted to the screens present. A run is a WindowMemory in a scope of its own:
 * when it ends, its QSettings writes pending changes to the INI file, which the next run opens by
 * the same path. The fitting is a plain function of the saved rectangle and the screen areas, so
 * it is tested without a real display.
 */
#include "platform/WindowMemory.h"

#include "support/QtPrinters.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every call makes a new QSettings on the same file, since each WindowMemory takes ownership of
// the one it gets.
std::unique_ptr<QSettings> settingsIn(const QTemporaryDir& folder)
{
    return std::make_unique<QSettings>(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
}

TEST(WindowMemoryTest, KeepsFrameAndColumnsInAGroupOfTheirOwnForTheNextRun)
{
    QTemporaryDir folder;
    {
        WindowMemory memory(settingsIn(folder));
        EXPECT_EQ(memory.frame(), std::nullopt);
        EXPECT_EQ(memory.columns(), WindowColumns{});
        memory.setFrame(WindowFrame{QRect(40, 50, 900, 600), true});
        memory.setColumns(WindowColumns{250, 330, false});
    }
    WindowMemory next(settingsIn(folder));
    EXPECT_EQ(next.frame(), (WindowFrame{QRect(40, 50, 900, 600), true}));
    EXPECT_EQ(next.columns(), (WindowColumns{250, 330, false}));
    // Beside the view state of the user defaults, never among it.
    EXPECT_EQ(settingsIn(folder)->childGroups(), QStringList{QStringLiteral("window")});
}

// Every start sets the frame and columns the window already had; the file is then not written
// again (each write is flushed to the disk before the first paint), while a changed value is.
TEST(WindowMemoryTest, SettingWhatItHoldsLeavesTheFileAsItWas)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("settings.ini"));
    const WindowFrame frame{QRect(40, 50, 900, 600), false};
    const WindowColumns columns{250, std::nullopt, true};
    {
        WindowMemory memory(settingsIn(folder));
        memory.setFrame(frame);
        memory.setColumns(columns);
    }
    // Read only after the scope above has closed, when the settings have been written out.
    const QByteArray written = [&] {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }();
    // A marker the settings do not know: it stays only if the file is never written again.
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("\n; untouched\n");
    }
    {
        WindowMemory memory(settingsIn(folder));
        memory.setFrame(frame);
        memory.setColumns(columns);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), written + "\n; untouched\n");

    {
        WindowMemory memory(settingsIn(folder));
        memory.setFrame(WindowFrame{QRect(40, 50, 900, 600), true});
        // The stored width 250 has to be removed here; merely skipping an unset width would bring
        // it back in the next run.
        memory.setColumns(WindowColumns{std::nullopt, std::nullopt, true});
    }
    WindowMemory next(settingsIn(folder));
    EXPECT_EQ(next.frame(), (WindowFrame{QRect(40, 50, 900, 600), true}));
    EXPECT_EQ(next.columns(), (WindowColumns{std::nullopt, std::nullopt, true}));
}

// The screens cover x from 0 to 1439 and from 1440 to 3359. A frame at 3600 touches neither, and
// one at -950 with width 1000 shows just 50 pixels, too few to restore. At x 3000 it would end
// past 3360, so it moves to 3360 - 1000 = 2360. A height of 1200 is cut to the screen's 875, which
// leaves only y 0.
TEST(WindowMemoryTest, ASavedFrameOffEveryScreenFallsBackToTheDefault)
{
    const QRect left(0, 0, 1440, 875);
    const QRect right(1440, 0, 1920, 1055);
    struct Case {
        const char* what;
        // A null rectangle stands for no saved frame.
        QRect saved;
        std::optional<QRect> restored;
    };
    const Case cases[] = {
        {"on the first screen", QRect(100, 80, 1000, 680), QRect(100, 80, 1000, 680)},
        {"on the second screen", QRect(2000, 100, 1000, 680), QRect(2000, 100, 1000, 680)},
        {"on a screen that was unplugged", QRect(3600, 100, 1000, 680), std::nullopt},
        {"above every screen", QRect(100, -700, 1000, 680), std::nullopt},
        {"its top strip shown by a sliver only", QRect(-950, 100, 1000, 680), std::nullopt},
        {"partly off the right edge: moved back", QRect(3000, 100, 1000, 680), QRect(2360, 100, 1000, 680)},
        {"taller than the screen: shrunk", QRect(100, 50, 1000, 1200), QRect(100, 0, 1000, 875)},
        {"nothing saved", QRect(), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(restoredGeometry(c.saved, {left, right}), c.restored) << c.what;
}

} // namespace
