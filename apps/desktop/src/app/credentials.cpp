/*
 * Reads, writes and deletes text secrets through libsecret's blocking calls, finding an entry by
 * its service and account attributes. The three operations share one schema and one pattern: hand
 * over a null GError pointer, test it first after the call, and turn a set error into a failed
 * result through take_error, which also frees it. The store object has no fields, so one
 * function-local instance serves all callers.
 */
#include "app/credentials.hpp"

#include <libsecret/secret.h>

namespace ortle::desktop {

namespace {

// Static because callers receive a pointer to it. The entry with the null name ends the attribute
// list.
const SecretSchema* schema() {
    // DONT_MATCH_NAME: entries stored by other tools (secret-tool) under these attributes match.
    static const SecretSchema one = {"com.nadrel.tunvale.Credential",
                                     SECRET_SCHEMA_DONT_MATCH_NAME,
                                     {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                     0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &one;
}

// Takes ownership of the error: the message is copied before g_error_free releases it, so the
// caller must not use the pointer afterwards.
std::string take_error(GError* error) {
    std::string text = error != nullptr && error->message != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    return text;
}

class SecretServiceStore final : public CredentialStore {
public:
    base::Result<std::optional<std::string>> read(const std::string& service, const std::string& account) override {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "service", service.c_str(), "account",
                                                    account.c_str(), nullptr);
        if (error != nullptr) {
            if (secret != nullptr) secret_password_free(secret);
            return base::fail(take_error(error));
        }
        // Null without an error means that no entry matched, which is a success holding no value.
        if (secret == nullptr) return std::optional<std::string>();
        // Copied first, because the buffer is libsecret's and must go back through
        // secret_password_free.
        std::optional<std::string> out(secret);
        secret_password_free(secret);
        return out;
    }

    base::Result<void> write(const std::string& service, const std::string& account,
                             const std::string& secret) override {
        GError* error = nullptr;
        // Text for people only, since lookups go by the attributes: service "S" and account "A"
        // give "S (A)".
        const std::string label = service + " (" + account + ")";
        const gboolean stored =
            secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr,
                                       &error, "service", service.c_str(), "account", account.c_str(), nullptr);
        if (error != nullptr) return base::fail(take_error(error));
        if (!stored) return base::fail(std::string("the keyring refused the entry"));
        return {};
    }

    base::Result<void> remove(const std::string& service, const std::string& account) override {
        GError* error = nullptr;
        // The returned flag is not examined: false without an error means that nothing matched.
        secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(),
                                   nullptr);
        if (error != nullptr) return base::fail(take_error(error));
        return {};
    }
};

}  // namespace

CredentialStore& secret_service_store() {
    static SecretServiceStore one;
    return one;
}

void disconnect_secret_service() { secret_service_disconnect(); }

}  // namespace ortle::desktop
