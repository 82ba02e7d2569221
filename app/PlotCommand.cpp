#include "PlotCommand.h"

#include "Bat_Charge_Config_Main.h"
#include "CyclerApplication.h"
#include "Graph.h"
#include "TChartfx.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>

#include <iostream>

namespace {

// Messages go to standard error; there is no dialog to answer.
class StderrPrompts : public cyclerlink::Prompts {
public:
    int messages = 0;
    Answer warningAbortRetry(const std::string& text) override
    {
        std::cerr << text << '\n';
        return Answer::Abort;
    }
    void message(const std::string& text) override
    {
        ++messages;
        std::cerr << text << '\n';
    }
    std::optional<std::string> openFile(const std::string&, const std::string&, const std::string&,
                                        const std::string&) override
    {
        return std::nullopt;
    }
};

bool render(QWidget* window, const QString& out)
{
    if (QFileInfo(out).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0) {
        QPdfWriter pdf(out);
        pdf.setResolution(96);
        pdf.setPageSize(QPageSize(QSizeF(window->size()), QPageSize::Point));
        pdf.setPageMargins(QMarginsF());
        QPainter painter;
        if (!painter.begin(&pdf))
            return false;
        painter.scale(pdf.width() / static_cast<double>(window->width()),
                      pdf.height() / static_cast<double>(window->height()));
        window->render(&painter);
        return painter.end();
    }
    return window->grab().save(out);
}

} // namespace

int runPlotCommand(const QStringList& names, const QString& image)
{
    QStringList files;
    for (const QString& name : names)
        files << QFileInfo(name).absoluteFilePath();

    Platform platform = Platform::real();
    auto prompts = std::make_shared<StderrPrompts>();
    platform.prompts = prompts;
    CyclerApplication app(std::move(platform));
    TMain_Form& form = app.mainForm();
    int failed = 0;
    TGraph_Form* graph = form.plotFiles(files, &failed);
    int code = graph && failed == 0 ? 0 : 1;
    if (graph && !image.isEmpty()) {
        if (!render(graph, image)) {
            std::cerr << "Cannot write the image " << image.toStdString() << '\n';
            code = 1;
        }
    } else if (graph) {
        graph->show();
        QApplication::exec(); // until the graph window, the only one shown, is closed
    }
    form.Application_CloseQuery();
    return code;
}
