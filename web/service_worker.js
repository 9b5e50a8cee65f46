'use strict';
// Keeps the page's files so that it runs with no server after one visit. Each build is one
// version, named by its files' contents (the build fills in version and files below). A new
// version is installed whole, every file checked against its digest, and taken over at once;
// a page already running keeps being answered from the version it was loaded with, so no page
// ever runs on files of two builds. The next load of the page gets the new version.
const version = '@VERSION@';
const files = @FILES@;  // name -> SHA-256 of its bytes, in hex
const prefix = 'fourplane-';
const cacheName = `${prefix}${version}`;
// The version each open page was loaded with, kept across restarts of this worker.
const clientsKey = 'clients.json';
const clientsCache = `${prefix}clients`;
const clientRecordMs = 60_000;  // a page being loaded is not among the clients yet

const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');

async function fetchChecked(name) {
  const response = await fetch(new Request(name, { cache: 'no-store' }));
  if (!response.ok) throw new Error(`${name}: HTTP ${response.status}`);
  const bytes = await response.arrayBuffer();
  if (hex(await crypto.subtle.digest('SHA-256', bytes)) !== files[name]) {
    throw new Error(`${name} served is not of version ${version}`);
  }
  const headers = { 'Content-Type': response.headers.get('Content-Type') || 'application/octet-stream' };
  return new Response(bytes, { headers });
}

async function install() {
  const cache = await caches.open(cacheName);
  try {
    for (const name of Object.keys(files)) {
      if (!(await cache.match(name))) await cache.put(name, await fetchChecked(name));
    }
  } catch (error) {
    // A server that changed meanwhile: nothing is kept, the next load tries again.
    await caches.delete(cacheName);
    throw error;
  }
  await self.skipWaiting();
}

let clientVersions = null;  // client id -> { version, since }
let clientsWritten = Promise.resolve();

async function loadClients() {
  if (!clientVersions) {
    const stored = await (await caches.open(clientsCache)).match(clientsKey);
    clientVersions = stored ? await stored.json() : {};
  }
  return clientVersions;
}

function saveClients() {
  const text = JSON.stringify(clientVersions);
  clientsWritten = clientsWritten.then(async () => {
    await (await caches.open(clientsCache)).put(clientsKey, new Response(text));
  });
  return clientsWritten;
}

// Forgets pages that are gone and the versions no page runs any more.
async function prune() {
  const records = await loadClients();
  const open = new Set((await self.clients.matchAll({ includeUncontrolled: true, type: 'all' }))
    .map((client) => client.id));
  const now = Date.now();
  for (const [id, record] of Object.entries(records)) {
    if (!open.has(id) && now - record.since > clientRecordMs) delete records[id];
  }
  await saveClients();
  const kept = new Set([cacheName, clientsCache, ...Object.values(records).map((r) => `${prefix}${r.version}`)]);
  for (const name of await caches.keys()) {
    if (name.startsWith(prefix) && !kept.has(name)) await caches.delete(name);
  }
}

// Pages that ran before any worker (a first visit) are taken over too, as of this version.
async function activate() {
  await self.clients.claim();
  const records = await loadClients();
  for (const client of await self.clients.matchAll({ type: 'window' })) {
    if (!records[client.id]) records[client.id] = { version, since: Date.now() };
  }
  await prune();
}

// A page (navigation) gets this version and is recorded with it; anything else a page asks
// for comes from the version that page was loaded with.
async function answer(event, name) {
  const records = await loadClients();
  let used = version;
  if (event.request.mode === 'navigate') {
    if (event.resultingClientId) {
      records[event.resultingClientId] = { version, since: Date.now() };
      event.waitUntil(saveClients().then(prune));
    }
  } else if (records[event.clientId]) {
    used = records[event.clientId].version;
  }
  const cached = await (await caches.open(`${prefix}${used}`)).match(name);
  return cached || fetch(event.request);
}

function nameIn(url) {
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return null;
  try {
    return decodeURIComponent(url.pathname.slice(scope.pathname.length)) || 'index.html';
  } catch {
    return null;  // no name of ours has a broken escape
  }
}

self.addEventListener('install', (event) => event.waitUntil(install()));
self.addEventListener('activate', (event) => event.waitUntil(activate()));
self.addEventListener('fetch', (event) => {
  if (event.request.method !== 'GET') return;
  const name = nameIn(new URL(event.request.url));
  if (name === null || !(name in files)) return;
  event.respondWith(answer(event, name));
});
