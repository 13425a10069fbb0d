return {name = 'deep data'}
