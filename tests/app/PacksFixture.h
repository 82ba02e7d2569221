#pragma once
// The Packs tab's and the capture's tests: the windows on the in-process cycler or a
// scripted line with virtual time, and real SQLite stores beside them.

#include "WindowFixture.h"

#include "CurveStatisticsFile.h"
#include "PackFigures.h"
#include "PackStore.h"
#include "RadioGroup.h"
#include "Schema.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringListModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace apptest {

inline constexpr std::int64_t kSecond = 1000;
inline constexpr std::int64_t kMinute = 60 * kSecond;
inline constexpr std::int64_t kHour = 60 * kMinute;

inline const QColor kRed{255, 0, 0};

// A whole status frame with `stage` at positions 42-43 and the factory settings before it.
inline std::string statusFrame(const std::string& stage)
{
    return "P0C0000"
           "1517170F0F232310100214140606000808" +
           stage + "\r\n";
}

inline std::string vAnswer(unsigned a, unsigned b)
{
    char text[16];
    std::snprintf(text, sizeof text, "V%04X%04X\r\n", a, b);
    return text;
}

// What the line answers to a manual reading, and to a capture tick (its own status first).
inline std::deque<std::string> readingAnswers(const std::string& stage, unsigned a, unsigned b)
{
    std::deque<std::string> answers{statusFrame(stage)};
    answers.insert(answers.end(), 30, vAnswer(a, b));
    return answers;
}
inline std::deque<std::string> tickAnswers(const std::string& stage, unsigned a, unsigned b)
{
    std::deque<std::string> answers = readingAnswers(stage, a, b);
    answers.push_front(statusFrame(stage));
    return answers;
}

inline QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A connection of another program to a store, for the duration of a test.
class OtherProgram {
public:
    explicit OtherProgram(const QString& path)
    {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db_.setDatabaseName(path);
        EXPECT_TRUE(db_.open());
    }
    ~OtherProgram()
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    bool exec(const QString& sql) { return QSqlQuery(db_).exec(sql); }

private:
    QString name_ = QStringLiteral("other_program");
    QSqlDatabase db_;
};

class PacksTest : public simtest::SimWindowTest {
protected:
    QString storePath() const { return dir.filePath(QStringLiteral("packs.sqlite")); }

    // The store as another program sees it, for the test's own looks.
    std::unique_ptr<records::PackStore> openStore(const QString& path)
    {
        auto store = records::PackStore::open(path);
        EXPECT_TRUE(store.ok()) << store.error().toStdString();
        return store ? std::move(store.value()) : nullptr;
    }
    void registerPack(const QString& serial, int ratedMah, int cells,
                      const QString& description = {})
    {
        auto store = openStore(storePath());
        ASSERT_TRUE(store);
        records::Pack p;
        p.serial = serial;
        p.ratedMah = ratedMah;
        p.cells = cells;
        p.description = description;
        ASSERT_TRUE(store->registerPack(p).ok());
    }

    // Clicks into the field, types (or scans) the text, then Enter.
    void enterPack(QLineEdit* edit, const QString& text)
    {
        showTabOf(edit);
        ASSERT_TRUE(edit->isEnabled());
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        // Each key where the keyboard's input goes: to the completion's offer once it is up.
        for (const QChar c : text)
            QTest::keyClick(static_cast<QWidget*>(nullptr), c.toLatin1());
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
    }

    QStringList voltageFiles() const
    {
        return QDir(dir.path()).entryList({QStringLiteral("Bat*.txt")}, QDir::Files, QDir::Name);
    }
    // A scripted capture: `stages` one tick each, 30 s apart, from the next full interval.
    void scriptedCapture(const std::vector<std::string>& stages)
    {
        ASSERT_NO_FATAL_FAILURE(switchCapture(true));
        std::int64_t at = rig.clock.now();
        for (const std::string& stage : stages) {
            at += 30 * kSecond;
            const bool inStage = stage != "20";
            for (const std::string& a :
                 inStage ? tickAnswers(stage, 0x80, 0x100) : std::deque{statusFrame(stage)})
                scriptedLine().answers.push_back(a);
            ASSERT_NO_FATAL_FAILURE(tickAt(at));
            EXPECT_TRUE(scriptedLine().answers.empty()) << "stage " << stage;
            scriptedLine().answers.clear();
        }
    }
};

} // namespace apptest
