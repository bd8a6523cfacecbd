// Quits an application while its code-colouring jobs are in flight, as the app does when the user
// quits during a long answer, and reports whether every colouring engine was gone by the time the
// application object was. tst_highlight_teardown runs it again and again.
#include "CodeHighlightQueue.h"
#include "HighlightJsEngine.h"

#include <QCoreApplication>
#include <QFuture>
#include <QList>
#include <QThread>

#include <cstdio>

int main(int argc, char *argv[])
{
    auto *application = new QCoreApplication(argc, argv);
    QList<QFuture<CodeText::Formats>> jobs;
    for (int i = 0; i < 16; ++i)
        jobs.append(CodeHighlightQueue::formats(QStringLiteral("const a%1 = f(b, `c${d}`) || [1, 2];\n").arg(i).repeated(40),
                                                QStringLiteral("javascript"), i % 2 == 0));
    // Quit once the first job is done: the other threads' engines are loading or colouring.
    jobs.first().waitForFinished();
    delete application;
    const int left = HighlightJsEngine::liveEngines();
    std::printf("engines left after the application: %d\n", left);
    std::fflush(stdout);
    return left == 0 ? 0 : 3;
}
