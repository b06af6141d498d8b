#pragma once

#include <exception>

// Thrown when a statement of a multi-statement change cannot be prepared or run, or its commit
// fails; the code that starts the transaction catches it and rolls back.
class TransactionFailed : public std::exception
{
public:
    const char *what() const noexcept override { return "TransactionFailed"; }
};
