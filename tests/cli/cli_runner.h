/*
 * Starts the binary named by the build-time VELORA_CLI_PATH with the given arguments and stdin
 * bytes, and returns its exit code and UTF-8 output in a CliResult.
 */
#pragma once
// Runs the real velora-cli binary and collects what it printed.

#include <QProcess>
#include <QString>
#include <QStringList>

struct CliResult {
  // Stays -1 when the process did not start, timed out or crashed.
  int exitCode = -1;
  QString out;
  QString err;
};

inline CliResult runCli(const QStringList& args, const QByteArray& stdinBytes = {}, int timeoutMs = 60000) {
  QProcess p;
  p.start(QStringLiteral(VELORA_CLI_PATH), args);
  CliResult r;
  if (!p.waitForStarted()) return r;
  if (!stdinBytes.isEmpty()) p.write(stdinBytes);
  // Closed even with no input, so the child reads end of input instead of waiting out the timeout.
  p.closeWriteChannel();
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}
