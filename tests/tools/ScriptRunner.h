#pragma once

#include "common/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QString>

#include <gtest/gtest.h>

// Runs one of the project's shell scripts in bash with a folder of stand-in programs
// first on the PATH, so that a test decides what mariadbd, cmake or xvfb-run do.
class ScriptRunner
{
public:
    explicit ScriptRunner(const QString &name)
        : m_dir(TestSupport::FreshDir(name)), m_stubs(m_dir + QStringLiteral("/bin"))
    {
        QDir().mkpath(m_stubs);
        m_env.insert(QStringLiteral("PATH"), m_stubs + QStringLiteral(":/usr/bin:/bin"));
        m_env.insert(QStringLiteral("HOME"), m_dir);
        m_env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    }

    // The project's own folder.
    static QString Source() { return QStringLiteral(MORVEK_SOURCE_DIR); }
    // A folder of this test's own.
    const QString &Dir() const { return m_dir; }

    // A stand-in program on the PATH: a bash script with this body.
    void Stub(const QString &program, const QString &body) const
    {
        WriteScript(m_stubs + u'/' + program, body);
    }
    static void WriteScript(const QString &path, const QString &body)
    {
        QDir().mkpath(path.section(u'/', 0, -2));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        f.write(QStringLiteral("#!/bin/bash\n").toUtf8() + body.toUtf8() + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void SetEnv(const QString &name, const QString &value) { m_env.insert(name, value); }
    void UnsetEnv(const QString &name) { m_env.remove(name); }

    // Runs the bash commands; false when bash did not end within the time.
    bool Run(const QString &commands, int timeoutMs = 60000)
    {
        QProcess p;
        p.setProcessEnvironment(m_env);
        p.setWorkingDirectory(m_dir);
        p.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), commands});
        if (!p.waitForStarted() || !p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            return false;
        }
        exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        out = QString::fromUtf8(p.readAllStandardOutput());
        err = QString::fromUtf8(p.readAllStandardError());
        return true;
    }

    int exitCode = -1;
    QString out;
    QString err;

private:
    QString m_dir;
    QString m_stubs;
    QProcessEnvironment m_env;
};
