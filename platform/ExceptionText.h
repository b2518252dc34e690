#pragma once

// The text of any exception for a message or a trace line: the German message of ours
// (Exception::Message), what() of any other (read as UTF-8). The one place that tells the
// two apart, for the handlers that catch std::exception.

#include <QtCore/QString>

#include <exception>

QString ExceptionText(const std::exception &error);
