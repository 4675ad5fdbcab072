// glib's headers come before Qt's (their "signals" member).
#include <libsecret/secret.h>

#include "platform/keychain/Keychain.h"
#include "platform/memory/Wipe.h"

namespace platform::keychain
{

namespace
{

Backend *g_testBackend = nullptr;

const SecretSchema *itemSchema()
{
    static const SecretSchema schema = {SecretServiceBackend::schemaName(),
                                        SECRET_SCHEMA_NONE,
                                        {
                                            {"creator", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"label", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                        },
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    return &schema;
}

// The items of the schema with the creator; null (and nothing to free) when the service fails.
GList *searchCreator(SecretService *service, std::uint32_t creator)
{
    const QByteArray code = codeToString(creator).toUtf8();
    GHashTable *attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char *>("creator"), const_cast<char *>(code.constData()));
    GError *error = nullptr;
    GList *items = secret_service_search_sync(
        service, itemSchema(), attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), nullptr, &error);
    g_hash_table_unref(attributes);
    if (error) {
        g_error_free(error);
        g_list_free_full(items, g_object_unref);
        return nullptr;
    }
    return items;
}

SecretService *connectService()
{
    GError *error = nullptr;
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error) {
        g_error_free(error);
        if (service)
            g_object_unref(service);
        return nullptr;
    }
    return service;
}

} // namespace

QString codeToString(std::uint32_t code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8)
        text.append(QChar(char16_t((code >> shift) & 0xFF)));
    return text;
}

std::uint32_t codeFromString(const QString &text)
{
    if (text.size() != 4)
        return 0;
    std::uint32_t code = 0;
    for (QChar c : text) {
        if (c.unicode() > 0xFF)
            return 0;
        code = (code << 8) | c.unicode();
    }
    return code;
}

std::uint32_t MemoryBackend::deleteItemsOfCreator(std::uint32_t creator)
{
    const qsizetype removed = items.removeIf([creator](const Item &item) { return item.creator == creator; });
    return std::uint32_t(removed);
}

const char *SecretServiceBackend::schemaName()
{
    return "org.quillmarigold.Password";
}

std::uint32_t SecretServiceBackend::deleteItemsOfCreator(std::uint32_t creator)
{
    SecretService *service = connectService();
    if (!service)
        return 0;
    GList *items = searchCreator(service, creator);
    std::uint32_t deleted = 0;
    for (GList *node = items; node; node = node->next) {
        GError *error = nullptr;
        const gboolean ok = secret_item_delete_sync(SECRET_ITEM(node->data), nullptr, &error);
        if (error)
            g_error_free(error);
        if (!ok)
            break;
        ++deleted;
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    return deleted;
}

bool SecretServiceBackend::storeItem(const Item &item)
{
    const QByteArray creator = codeToString(item.creator).toUtf8();
    const QByteArray label = item.label.toUtf8();
    const QByteArray account = item.account.toUtf8();
    const QByteArray serviceName = item.service.toUtf8();
    QByteArray password = item.password.toUtf8();
    const platform::memory::WipeOnExit wipePassword(password);
    GError *error = nullptr;
    const gboolean ok = secret_password_store_sync(
        itemSchema(), SECRET_COLLECTION_DEFAULT, label.constData(), password.constData(), nullptr, &error,
        "creator", creator.constData(), "label", label.constData(), "account", account.constData(), "service",
        serviceName.constData(), nullptr);
    if (error)
        g_error_free(error);
    return ok;
}

int SecretServiceBackend::countItemsOfCreator(std::uint32_t creator)
{
    SecretService *service = connectService();
    if (!service)
        return -1;
    GList *items = searchCreator(service, creator);
    const int count = int(g_list_length(items));
    g_list_free_full(items, g_object_unref);
    g_object_unref(service);
    return count;
}

Backend &backend()
{
    static SecretServiceBackend secretService;
    return g_testBackend ? *g_testBackend : secretService;
}

void setBackendForTesting(Backend *backend)
{
    g_testBackend = backend;
}

} // namespace platform::keychain
