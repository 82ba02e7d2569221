#pragma once

// A graph window on its own, with the services a plot needs, and voltage files written as
// the capture writes them.
#include "Graph.h"
#include "TChartfx.h"
#include "WorkingCopies.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

// Failures print texts as texts.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace graphrig {

// One record: elapsed seconds, the voltage in hundredths (none: " - "), the current text.
inline std::string record(int seconds, int centivolts, const std::string& current)
{
    char line[64];
    if (centivolts < 0)
        std::snprintf(line, sizeof line, "%06d, - ,%s\r\n", seconds, current.c_str());
    else
        std::snprintf(line, sizeof line, "%06d,%2d.%02d,%s\r\n", seconds, centivolts / 100,
                      centivolts % 100, current.c_str());
    return line;
}

// The chart's context menu as the user opens it.
inline QMenu* openChartMenu(TGraph_Form* window)
{
    emit window->Graph1->view()->customContextMenuRequested(QPoint(200, 200));
    const auto menus = window->Graph1->view()->findChildren<QMenu*>();
    return menus.isEmpty() ? nullptr : menus.back();
}

// The entry of that menu showing `text`, or none; the menu is closed again.
inline QAction* chartMenuEntry(TGraph_Form* window, const QString& text)
{
    QMenu* menu = openChartMenu(window);
    if (!menu)
        return nullptr;
    QAction* found = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == text)
            found = a;
    menu->close();
    return found;
}

class GraphWindowRig {
public:
    GraphWindowRig()
    {
        PlotServices s;
        s.chooseFile = [this]() -> std::optional<QString> { return chosen; };
        s.message = [this](const QString& text) { messages << text; };
        s.copies = &copies;
        window = new TGraph_Form(std::move(s));
    }
    ~GraphWindowRig()
    {
        delete window.data();
        copies.deleteAll();
    }

    QString write(const QString& name, const std::string& content)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content.data(), static_cast<qint64>(content.size()));
        return path;
    }
    static void append(const QString& path, const std::string& content)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::Append));
        f.write(content.data(), static_cast<qint64>(content.size()));
    }

    // The chart's context menu as the user opens it, and one of its entries.
    QMenu* openMenu() { return openChartMenu(window); }
    QAction* menuEntry(const QString& text) { return chartMenuEntry(window, text); }

    QTemporaryDir dir;
    WorkingCopies copies;
    std::optional<QString> chosen;
    QStringList messages;
    QPointer<TGraph_Form> window;
};

} // namespace graphrig
