#!/bin/sh
# Fails, naming each one, when a commit's subject line is longer than 72 characters. Commits up to
# 4f9ea1a (the last long subject that landed) are left as they were written.
# In a shallow clone without that commit, every commit the clone has is newer than it and is checked.
#     scripts/check-commits.sh [REVISION]   (default HEAD)
set -eu
cd "$(dirname "$0")/.."
FROM=4f9ea1a
TIP="${1:-HEAD}"
if git cat-file -e "$FROM^{commit}" 2>/dev/null; then
    RANGE="$FROM..$TIP"
elif [ "$(git rev-parse --is-shallow-repository)" = true ]; then
    RANGE="$TIP"
else
    echo "check-commits: $FROM is not in this repository" >&2
    exit 1
fi
# Characters, not bytes: a dash or a quote mark counts once.
export LC_ALL=C.UTF-8
bad=0
for commit in $(git rev-list "$RANGE"); do
    subject=$(git log -1 --format=%s "$commit")
    length=$(printf '%s' "$subject" | wc -m)
    if [ "$length" -gt 72 ]; then
        echo "commit $(git rev-parse --short "$commit"): the subject is $length characters, at most 72: $subject" >&2
        bad=1
    fi
done
exit $bad
