console.log('x'); import('./mobile-web.js');
