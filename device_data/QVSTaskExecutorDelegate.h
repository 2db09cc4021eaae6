#pragma once
// What a QVSTaskExecutor tells the object that watches its child process.

#include <QByteArray>

class QVSTaskExecutor;

class QVSTaskExecutorDelegate
{
public:
    virtual ~QVSTaskExecutorDelegate() = default;

    // A chunk of the child's output, in the order written (possibly empty): isError false for its
    // standard output, true for its standard error. Called on the thread that started the run.
    virtual void receiveTaskOutput(const QByteArray &data, bool isError) = 0;

    // Optional: the child is about to be launched.
    virtual void taskWillExecute(QVSTaskExecutor *executor) { Q_UNUSED(executor); }
    // Optional: the child was launched.
    virtual void taskDidLaunch(QVSTaskExecutor *executor) { Q_UNUSED(executor); }
};
