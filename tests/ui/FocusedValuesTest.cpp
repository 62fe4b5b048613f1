/*
 * Checks how a window's registry is found from the widgets inside it and how long a published
 * value lasts. Publishers are plain QObjects held by unique_ptr, so each test decides the moment
 * one is destroyed and can see whether its value goes with it.
 */
#include "ui/FocusedValues.h"

#include <QSignalSpy>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(FocusedValuesTest, AViewFindsTheRegistryOfItsWindow)
{
    QWidget window;
    auto* values = new FocusedValues(&window);
    auto* page = new QWidget(&window);
    auto* inner = new QWidget(page);
    EXPECT_EQ(FocusedValues::of(inner), values);

    // A window without a registry gives null, not the registry of another window.
    QWidget elsewhere;
    EXPECT_EQ(FocusedValues::of(&elsewhere), nullptr);
}

TEST(FocusedValuesTest, TheLastPublisherHoldsTheValueUntilItGoes)
{
    QWidget window;
    FocusedValues values(&window);
    QSignalSpy changed(&values, &FocusedValues::addTaskChanged);
    int ran = 0;
    auto first = std::make_unique<QObject>();
    auto second = std::make_unique<QObject>();

    values.publishAddTask(first.get(), {[&] { ran = 1; }});
    values.publishAddTask(second.get(), {[&] { ran = 2; }});
    values.addTask()->run();
    EXPECT_EQ(ran, 2);

    // The page that was replaced cannot take the value of the one in front with it.
    values.withdrawAddTask(first.get());
    first.reset();
    ASSERT_TRUE(values.addTask());

    second.reset();
    EXPECT_FALSE(values.addTask());
    // Three changes: the two publications and the end of second. Withdrawing and destroying first,
    // which no longer held the value, signal nothing.
    EXPECT_EQ(changed.count(), 3);
}

TEST(FocusedValuesTest, SelectedTasksGoWithTheirPublisher)
{
    QWidget window;
    FocusedValues values(&window);
    auto frame = std::make_unique<QObject>();
    TaskItem task;
    task.id = QUuid::createUuid();
    values.publishSelectedTasks(frame.get(), {{task}, [] {}});
    ASSERT_TRUE(values.selectedTasks());
    EXPECT_EQ(values.selectedTasks()->tasks.size(), 1);

    // Destroying the publisher is enough; nothing is withdrawn by hand.
    frame.reset();
    EXPECT_FALSE(values.selectedTasks());
}

} // namespace
