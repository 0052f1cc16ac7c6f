/* Pictavo web album scripts: page fitting, picture views, the album's page
   menu. No outside resources; works from a disk as well as from a server.
   The frames talk through postMessage, which browsers allow between pages
   opened from files. */

/* A picture's view page: in the same window (full-screen albums) or in a
   window of its own. */
function OpenImage(file, sameWindow) {
  if (sameWindow) {
    window.location.href = file;
    return;
  }
  var w = window.open(file, 'PictavoViewer', 'width=800,height=700,resizable=yes,scrollbars=yes');
  if (!w) window.location.href = file;
  else w.focus();
}

/* An album of the index in a window of its own. */
function OpenAlbum(url) {
  var w = window.open(url, 'PictavoAlbum', 'width=1024,height=768,resizable=yes,scrollbars=yes');
  if (!w) window.location.href = url;
  else w.focus();
}

function PvPageNumber(path) {
  var m = /(\d+)\.[a-z]+$/i.exec(path || '');
  return m ? parseInt(m[1], 10) : 0;
}

/* An album page: its background, its surface scaled to the window's width
   (pictures keep their places), its number told to the album frame. */
function PvPage() {
  var body = document.body;
  var bg = /"([^"]+)"/.exec(body.getAttribute('data-background') || '');
  if (bg) body.style.backgroundImage = 'url("' + bg[1] + '")';
  var surface = document.getElementById('surface');
  var pictures = surface.querySelectorAll('.pict');
  var right = 0, bottom = 0;
  for (var i = 0; i < pictures.length; i++) {
    var p = pictures[i];
    right = Math.max(right, p.offsetLeft + p.offsetWidth);
    bottom = Math.max(bottom, p.offsetTop + p.offsetHeight);
  }
  bottom = Math.max(bottom, parseInt(surface.getAttribute('data-height'), 10) || 0);
  function fit() {
    var room = document.documentElement.clientWidth - 16;
    var scale = right > room && right > 0 ? room / right : 1;
    surface.style.width = right + 'px';
    surface.style.transform = scale < 1 ? 'scale(' + scale + ')' : '';
    surface.style.height = bottom + 'px';
    surface.style.marginBottom = (bottom * scale - bottom) + 'px';
  }
  fit();
  window.addEventListener('resize', fit);
  if (window.parent !== window) {
    window.parent.postMessage({ pvPage: PvPageNumber(window.location.pathname) }, '*');
  }
  window.addEventListener('message', function (e) {
    if (e.data && e.data.pvPrint) window.print();
  });
}

/* The album frame: the page list, previous and next, print. */
function PvAlbum(name, ext) {
  var list = document.getElementById('pages');
  var frame = document.getElementById('pageframe');
  function go(n) {
    if (n < 1 || n > list.options.length) return;
    list.value = String(n);
    frame.src = name + n + '/' + name + n + ext;
  }
  list.addEventListener('change', function () { go(parseInt(list.value, 10)); });
  document.getElementById('prevpage').addEventListener('click', function () { go(parseInt(list.value, 10) - 1); });
  document.getElementById('nextpage').addEventListener('click', function () { go(parseInt(list.value, 10) + 1); });
  document.addEventListener('keydown', function (e) {
    if (e.target && e.target.tagName === 'SELECT') return;
    if (e.key === 'ArrowLeft') go(parseInt(list.value, 10) - 1);
    if (e.key === 'ArrowRight') go(parseInt(list.value, 10) + 1);
  });
  window.addEventListener('message', function (e) {
    if (e.data && e.data.pvPage) list.value = String(e.data.pvPage);
    if (e.data && e.data.pvGo) go(e.data.pvGo);
  });
  if (!list.options.length) {
    list.disabled = true;
    document.getElementById('prevpage').disabled = true;
    document.getElementById('nextpage').disabled = true;
  }
}

function PvPrintPage() {
  var frame = document.getElementById('pageframe');
  try {
    frame.contentWindow.postMessage({ pvPrint: 1 }, '*');
  } catch (e) {
    window.print();
  }
}

/* The album's menu page: one link a page. */
function PvMenu(name, ext) {
  var select = document.getElementById('menuitems');
  var list = document.getElementById('menulist');
  for (var i = 0; i < select.options.length; i++) {
    var o = select.options[i];
    var li = document.createElement('li');
    var a = document.createElement('a');
    a.href = name + o.value + '/' + name + o.value + ext;
    a.textContent = o.text;
    li.appendChild(a);
    list.appendChild(li);
  }
  select.style.display = 'none';
}
