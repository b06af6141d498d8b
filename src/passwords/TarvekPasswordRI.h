#pragma once

#include "ApiTarvekRI.h"
#include "Callback.h"
#include "CategoryTO.h"
#include "NewCategoryTO.h"
#include "NewUpdatePasswordTO.h"
#include "Nothing.h"
#include "PasswordIdTO.h"
#include "PasswordListTO.h"
#include "TarvekPasswordTO.h"

class Request;

// The password gateway: passwords and categories of team safes, and of the private safe when the
// service serves it there. Contents travel encrypted under the current login's session key.
class TarvekPasswordRI : public ApiTarvekRI
{
public:
    TarvekPasswordRI(ISession *session, QObject *parent);

    void sendGetPasswords(int safeId, bool isPrivateSafe, Callback<PasswordListTO> callback);
    void sendGetPassword(const PasswordIdTO &password, Callback<TarvekPasswordTO> callback);
    void sendSaveNewPassword(const NewUpdatePasswordTO &password, Callback<TarvekPasswordTO> callback);
    void sendEditPassword(const NewUpdatePasswordTO &password, Callback<TarvekPasswordTO> callback);
    void deletePassword(const PasswordIdTO &password, Callback<Nothing> callback);

    void sendGetCategories(int safeId, bool isPrivateSafe, Callback<CategoryListTO> callback);
    void sendGetCategory(const PasswordIdTO &category, Callback<CategoryTO> callback);
    void sendCreateCategory(const NewCategoryTO &category, Callback<CategoryTO> callback);
    void sendEditCategory(int categoryId, const NewCategoryTO &category, Callback<CategoryTO> callback);
    void deleteCategory(int categoryId, const NewCategoryTO &category, Callback<Nothing> callback);

private:
    // "/passwords/TYPE/SAFE" and the like; an unknown type leaves its segment empty.
    QString safePath(const char *collection, int safeType, int safeId);
    // Sends a request that carries password content; without one (the content could not be encrypted)
    // delivers the encryption failure instead.
    void sendContent(Request *request, const QByteArray &iv, Callback<TarvekPasswordTO> callback,
                     const char *failureLog);
    // Reads the answer into one password under the session key and the reply's IV.
    void executeForPassword(Request *request, Callback<TarvekPasswordTO> callback, const char *failureLog);
};
