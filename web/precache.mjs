// Writes FOLDER/precache.js for the page's service worker: every file of the
// built page (but the worker's own two) and a fingerprint of all their bytes,
// which changes with any of them, so that the browser installs the new build.
//
//   node web/precache.mjs FOLDER
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, relative, sep } from 'node:path';

const folder = process.argv[2];
const kOwn = ['sw.js', 'precache.js'];

function walk(dir) {
    return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
        const path = join(dir, entry.name);
        return entry.isDirectory() ? walk(path) : [relative(folder, path).split(sep).join('/')];
    });
}

const files = walk(folder).filter((file) => !kOwn.includes(file)).sort();
const hash = createHash('sha256');
for (const file of [...files, 'sw.js']) hash.update(file).update('\0').update(readFileSync(join(folder, file)));
const build = hash.digest('hex').slice(0, 16);
writeFileSync(join(folder, 'precache.js'), `// Written by web/precache.mjs for this build of the page.\n` +
    `const kBuild = '${build}';\nconst kFiles = ${JSON.stringify(files, null, 1)};\n`);
