/*
 * Changes the terminal state, then signals, even when the active flag keeps its value.
 */
#include "TerminalManager.h"

TerminalManager::TerminalManager(QObject *parent)
    : QObject(parent)
{
}

void TerminalManager::setIsActive(bool active)
{
    m_isActive = active;
    emit isActiveChanged();
}

void TerminalManager::clearOutput()
{
    m_output.clear();
    emit outputChanged();
}
