// Documents, folders, trash and deletion.
#include "repo/repo.h"

QCoro::Task<> Repo::runTrashAutoPurge() { co_return; }
